#pragma once
// The tags every calibration-record profile begins with: 'cprt' (the year's copyright text),
// 'desc' (the host's description or the builder's default) and 'wtpt' (the record's white,
// each component rounded to a multiple of 1/32768).

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "profile/basic_tags.h"
#include "profile/profile_builder.h"
#include "profile/text_tag_writers.h"

inline double RoundTo(double v, double scale) noexcept { return std::round(v * scale) / scale; }

struct CommonTags {
  CommonTags(CProfileBuilder& builder, QORString* description, const char* defaultDescription,
             const double white[3])
      : copyright(CopyrightText(builder.header.year).text),
        desc(description, description != nullptr ? nullptr : defaultDescription),
        wtpt(FourCC("wtpt")) {
    wtpt.X = RoundTo(white[0], 32768.0);
    wtpt.Y = RoundTo(white[1], 32768.0);
    wtpt.Z = RoundTo(white[2], 32768.0);
    builder.AddTag(&copyright);
    builder.AddTag(&desc);
    builder.AddTag(&wtpt);
  }
  struct CopyrightText {
    explicit CopyrightText(uint16_t year) {
      std::snprintf(text, sizeof text, "Copyright %4d Tolvo Systems Incorporated", year);
    }
    char text[64];
  };
  CCopyrightTag copyright;
  CDescriptionTag desc;
  CXYZTag wtpt;
};
