#pragma once
// PostScript CIE-based colour space records the way a host hands them over, with the sample
// arrays and table strings they point at.

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "icc/lstar.h"
#include "qor/postscript.h"

struct CSAFixture {
  CSARecord record{};
  std::vector<std::array<double, 256>> samples;  // stable: reserved up front
  std::vector<std::vector<uint8_t>> strings;
  std::vector<const uint8_t*> stringPointers;
  std::vector<std::vector<const uint8_t*>> rows;
  std::vector<const uint8_t* const*> rowPointers;

  CSAFixture() {
    samples.reserve(16);
    record.matrixABC[0] = record.matrixABC[4] = record.matrixABC[8] = 1;
    record.matrixLMN[0] = record.matrixLMN[4] = record.matrixLMN[8] = 1;
    for (double* r : {record.rangeABC, record.rangeLMN})
      for (int c = 0; c < 3; ++c) r[2 * c] = 0, r[2 * c + 1] = 1;
    for (int c = 0; c < 4; ++c) record.rangeDEFG[2 * c] = 0, record.rangeDEFG[2 * c + 1] = 1;
    for (int c = 0; c < 4; ++c) record.rangeHIJK[2 * c] = 0, record.rangeHIJK[2 * c + 1] = 1;
    record.whitePoint[0] = 0.9505, record.whitePoint[1] = 1.0, record.whitePoint[2] = 1.089;
  }
  CSAFixture(const CSAFixture&) = delete;

  // A sampled procedure of f over [lo, hi].
  CSADecodeProc Sampled(double lo, double hi, const std::function<double(double)>& f) {
    samples.emplace_back();
    for (int i = 0; i < 256; ++i) samples.back()[i] = f(lo + i / 255.0 * (hi - lo));
    return CSADecodeProc{QOR_CSA_DECODE_SAMPLED, samples.back().data()};
  }

  // A DEF table of n^3 points from f(d, e, f) -> three bytes.
  void TableDEF(int n, const std::function<std::array<uint8_t, 3>(double, double, double)>& f) {
    record.type = QOR_CSA_BASED_DEF;
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> s;
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (uint8_t v : f(i / double(n - 1), j / double(n - 1), k / double(n - 1))) s.push_back(v);
      strings.push_back(std::move(s));
    }
    for (auto& s : strings) stringPointers.push_back(s.data());
    record.tableDEF = stringPointers.data();
    for (int d = 0; d < 3; ++d) record.tableSize[d] = n;
  }

  // A DEFG table of sizes m[0..3] from f(d, e, f, g).
  void TableDEFG(const int m[4], const std::function<std::array<uint8_t, 3>(double, double, double, double)>& f) {
    record.type = QOR_CSA_BASED_DEFG;
    for (int i = 0; i < m[0]; ++i)
      for (int j = 0; j < m[1]; ++j) {
        std::vector<uint8_t> s;
        for (int k = 0; k < m[2]; ++k)
          for (int l = 0; l < m[3]; ++l)
            for (uint8_t v : f(i / double(m[0] - 1), j / double(m[1] - 1), k / double(m[2] - 1), l / double(m[3] - 1)))
              s.push_back(v);
        strings.push_back(std::move(s));
      }
    rows.resize(m[0]);
    for (int i = 0; i < m[0]; ++i)
      for (int j = 0; j < m[1]; ++j) rows[i].push_back(strings[size_t(i) * m[1] + j].data());
    for (auto& r : rows) rowPointers.push_back(r.data());
    record.tableDEFG = rowPointers.data();
    for (int d = 0; d < 4; ++d) record.tableSize[d] = m[d];
  }
};

// CalRGB-like: gamma 2.2 in DecodeABC, MatrixABC the sRGB primaries (D65), unit ranges.
inline void MakeCalRGBLike(CSAFixture& f, double gamma = 2.2) {
  f.record.type = QOR_CSA_BASED_ABC;
  for (int c = 0; c < 3; ++c) f.record.decodeABC[c] = f.Sampled(0, 1, [=](double x) { return std::pow(x, gamma); });
  const double m[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
  std::memcpy(f.record.matrixABC, m, sizeof m);
  for (int c = 0; c < 3; ++c) f.record.rangeLMN[2 * c + 1] = 1.1;  // room for the white's Z
}

// CIELAB relative to the record's white: L 0..100, a and b -128..127 unless limited.
inline void MakeLabSpace(CSAFixture& f, double lMax = 100, double abLimit = 128) {
  CSARecord& r = f.record;
  r.type = QOR_CSA_BASED_ABC;
  const double ranges[6] = {0, lMax, -abLimit, abLimit - 1, -abLimit, abLimit - 1};
  std::memcpy(r.rangeABC, ranges, sizeof ranges);
  r.decodeABC[0] = f.Sampled(0, lMax, [](double L) { return (L + 16) / 116; });
  r.decodeABC[1] = f.Sampled(ranges[2], ranges[3], [](double a) { return a / 500; });
  r.decodeABC[2] = f.Sampled(ranges[4], ranges[5], [](double b) { return b / 200; });
  const double m[9] = {1, 1, 1, 1, 0, 0, 0, 0, -1};
  std::memcpy(r.matrixABC, m, sizeof m);
  for (int c = 0; c < 3; ++c) {
    const double w = r.whitePoint[c];
    r.decodeLMN[c] = f.Sampled(0, 1, [w](double t) { return LStarToY(116 * t - 16) * w; });
  }
}
