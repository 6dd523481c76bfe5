/*
 * Builds the byte-level pieces of scene-referred input profiles: s15Fixed16 lut matrices,
 * serialized curve blobs, black-point factors and a filled header. The functions share no state,
 * and the encoders write into buffers of the caller. EncodeLutMatrix tests each value with
 * FitsS15Fixed16 before converting it, and both round through the same helper.
 */
#include "synthesis/scene_profile_parts.h"

#include <cmath>
#include <cstdint>

#include "profile/curve_record.h"
#include "profile/curve_tag_writers.h"
#include "profile/profile_header.h"
#include "runtime/qor_stream.h"

namespace {

double S15Fixed16Scaled(double v) noexcept { return std::floor(v * 65536.0 + 0.5); }

void WriteBlob(CProfileTag& tag, uint8_t* blob, uint32_t size) {
  QORPtrStream stream(1, blob, size);
  tag.Write(stream);
}

}  // namespace

PerceptualBlack ScenePerceptualBlack() noexcept {
  constexpr double kBlack[3] = {0.00336, 0.0034731, 0.00287};
  constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};
  PerceptualBlack p{};
  for (int i = 0; i < 3; ++i) {
    // x * scale + black keeps white and lifts 0 to black: for Y, 1 * 0.9965269 + 0.0034731 is 1.
    p.scale[i] = 1 - kBlack[i] / kWhite[i];
    p.black[i] = kBlack[i];
  }
  return p;
}

bool FitsS15Fixed16(double v) noexcept {
  const double scaled = S15Fixed16Scaled(v);
  return scaled >= double(INT32_MIN) && scaled <= double(INT32_MAX);  // false for NaN
}

bool EncodeLutMatrix(uint32_t out[12], const double m[9], const double rowScale[3], const double columnScale[3],
                     const double offsets[3]) noexcept {
  bool fits = true;
  auto encode = [&](double v) -> uint32_t {
    // The test comes first because converting an out-of-range double to int32_t is undefined;
    // 32768.0 already fails, -32768.0 passes. Encoding goes on after a failure, so all twelve
    // words are written.
    if (!FitsS15Fixed16(v)) {
      fits = false;
      return 0;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(S15Fixed16Scaled(v)));
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[3 * r + c] = encode(m[3 * r + c] * rowScale[r] * columnScale[c]);
    // Offsets are not multiplied by rowScale; the caller scales them.
    out[9 + r] = encode(offsets[r]);
  }
  return fits;
}

void WriteIdentityCurveBlob(uint8_t blob[kIdentityCurveBlobSize]) {
  const CurveRecord none{2, 0, nullptr};
  CTRCTag tag(FourCC("curv"));
  tag.table = &none;
  WriteBlob(tag, blob, kIdentityCurveBlobSize);
}

void WriteParaType4Blob(uint8_t blob[kParaType4BlobSize], const double parameters[7]) {
  CParametricCurveTag tag(FourCC("para"));
  tag.SetFunction(4, parameters);
  WriteBlob(tag, blob, kParaType4BlobSize);
}

ProfileHeaderRecord SceneProfileHeader(uint32_t version, uint32_t colorSpace, uint16_t year, uint16_t month,
                                       uint16_t day, uint32_t platform) noexcept {
  ProfileHeaderRecord h{};
  h.cmm = FourCC("TLVO");
  h.version = version;
  h.deviceClass = FourCC("scnr");
  h.colorSpace = colorSpace;
  h.pcs = FourCC("XYZ ");
  h.year = year;
  h.month = month;
  h.day = day;
  h.signature = kProfileFileSignature;
  h.platform = platform;
  h.intent = 1;
  // X is 63190 / 65536. Z is 54061, one unit above kSceneD50[2], so deriving it from that constant
  // would change the header.
  h.illuminant[0] = 0x0000F6D6;
  h.illuminant[1] = 0x00010000;
  h.illuminant[2] = 0x0000D32D;
  h.creator = FourCC("TLVO");
  return h;
}
