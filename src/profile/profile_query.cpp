/*
 * Answers questions about an opened profile that no single header field settles: which directions
 * it can convert, its black and white points, fingerprint, dates, colorants and fitness as a
 * display profile. Some answers come straight from the header and tag directory, while others push
 * a few probe pixels through RunProbeTransform or call the black-point estimators. Several results
 * are kept in the profile's cache, which needs no invalidation because an opened profile does not
 * change. QueryProfile is the procedure entry: it validates its arguments, takes the engine lock
 * and dispatches on the selector.
 */
#include "profile/profile_query.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "profile/builtin_fingerprint.h"
#include "profile/builtin_profiles.h"
#include "profile/profile_query_probes.h"
#include "qor/fourcc.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_string.h"

namespace {

// TagOffset gives 0 for a missing signature, and byte 0 belongs to the header, so 0 can stand for
// absent.
bool Present(QORProfile* p, uint32_t signature) { return p->TagOffset(signature) != 0; }

// Packs the first four characters big-endian, so "A2B0" becomes 0x41324230. The string must have
// at least four characters; the uint8_t casts keep a negative char from spreading into the higher
// bytes.
constexpr uint32_t Code(const char* t) noexcept {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

bool AnyPresent(QORProfile* p, std::initializer_list<const char*> tags) {
  for (const char* t : tags)
    if (Present(p, Code(t))) return true;
  return false;
}

bool AllPresent(QORProfile* p, std::initializer_list<const char*> tags) {
  for (const char* t : tags)
    if (!Present(p, Code(t))) return false;
  return true;
}

// One table in either direction is enough, so a profile with only B2A tags counts too.
bool HasLutTags(QORProfile* p) { return AnyPresent(p, {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}); }

// All six are needed: colorants without their curves, or the reverse, do not count.
bool HasMatrixTags(QORProfile* p) { return AllPresent(p, {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}); }

bool IsDeviceClass(uint32_t cls) {
  return cls == FourCC("scnr") || cls == FourCC("mntr") || cls == FourCC("prtr") || cls == FourCC("spac");
}

// The u32 that follows a tag's type signature and reserved word.
uint32_t TagWordAt8(QORProfile* p, uint32_t signature) {
  uint8_t b[4];
  // For an absent tag the offset would be 0 and this would read header bytes 8 to 11, so callers
  // first check presence and a size of at least 12.
  p->ReadData(p->TagOffset(signature) + 8, 4, b);
  return ReadBE32(b);
}

// The 8-bit probe packing of the colorant query: 'g8w0', 'rgb ', 'cmyw', '2clr' .. 'Fclr'.
uint32_t ColorantPacking(uint32_t space) {
  if (space == FourCC("GRAY")) return FourCC("g8w0");
  if (space == FourCC("RGB ")) return FourCC("rgb ");
  if (space == FourCC("CMYK")) return FourCC("cmyw");
  // Keeps the leading count character and replaces the other three, so '6CLR' becomes '6clr'.
  if (CountedChannels(space) != 0) return (space & 0xFF000000u) | 0x00636C72u;  // 'clr'
  ThrowQORError(QOR_ERR_USPC);
}

// Clearing the whole field first leaves no old bytes behind the terminator, and snprintf cuts the
// name at 31 characters.
void SetName(ColorantRecord::Entry& e, const char* name) {
  std::memset(e.name, 0, sizeof e.name);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.unused = 0;
}

}  // namespace

uint32_t QORProfile::ChannelCount() {
  // 0 means not yet known, so a count of 0 would be looked up again on each call.
  if (cache.channelCount != 0) return cache.channelCount;
  cache.channelCount = ColorSpaceChannels(header_.colorSpace);
  return cache.channelCount;
}

bool QORProfile::InputCapable() {
  const uint32_t cls = header_.deviceClass, space = header_.colorSpace;
  if (IsDeviceClass(cls)) {
    // Any one table settles it for a device class. Without one, only RGB and gray can still
    // qualify, through their curves; a CMYK profile needs a table.
    if (AnyPresent(this, {"A2B0", "A2B1", "A2B2"})) return true;
    // The matrix columns are XYZ values, so this model works only with an XYZ connection space.
    if (space == FourCC("RGB ")) return header_.pcs == FourCC("XYZ ") && HasMatrixTags(this);
    if (space == FourCC("GRAY")) return Present(this, FourCC("kTRC"));
    return false;
  }
  // For these two classes only A2B0 counts; A2B1 or A2B2 alone does not make them usable.
  if (cls == FourCC("abst") || cls == FourCC("link")) return Present(this, FourCC("A2B0"));
  return false;
}

// Mirrors InputCapable with the B2A tables, but abstract and link profiles never qualify, and a
// matrix profile must also have an invertible matrix, since output runs from XYZ back to RGB.
bool QORProfile::OutputCapable() {
  if (!IsDeviceClass(header_.deviceClass)) return false;
  if (AnyPresent(this, {"B2A0", "B2A1", "B2A2"})) return true;
  const uint32_t space = header_.colorSpace;
  if (space == FourCC("GRAY")) return Present(this, FourCC("kTRC"));
  if (space != FourCC("RGB ")) return false;
  if (header_.pcs != FourCC("XYZ ") || !HasMatrixTags(this)) return false;
  try {
    int32_t r[3], g[3], b[3];
    if (!ReadXYZTag(FourCC("rXYZ"), r) || !ReadXYZTag(FourCC("gXYZ"), g) || !ReadXYZTag(FourCC("bXYZ"), b))
      return false;
    // The tag values are 16.16 fixed point, so 1.0 (65536) scales to about 0.5. Each row of m
    // holds one of X, Y, Z for red, green and blue, followed by a zero offset.
    constexpr double k = 0.5 / 65535.0;
    double m[12] = {r[0] * k, g[0] * k, b[0] * k, 0, r[1] * k, g[1] * k, b[1] * k, 0, r[2] * k, g[2] * k, b[2] * k, 0};
    return InvertMatrix3x4(m);
  } catch (const QORException& e) {
    // A damaged tag, such as an XYZ tag under 20 bytes, only means the profile cannot be used for
    // output; resource errors must still reach the caller.
    RethrowIfResourceError(e);
    return false;
  }
}

// Tests only that no table tag is present; whether the colorant and curve tags exist is checked by
// InputCapable and OutputCapable.
bool QORProfile::IsMatrixRGB() { return header_.colorSpace == FourCC("RGB ") && !HasLutTags(this); }

bool QORProfile::IsSimpleGray() { return header_.colorSpace == FourCC("GRAY") && !HasLutTags(this); }

// Masks off the first character, so the channel digit does not matter.
bool QORProfile::IsNColorSpace() const noexcept { return (header_.colorSpace & 0xFFFFFFu) == kNColorTail; }

bool QORProfile::ZeroIsWhite() {
  return TriState(cache.zeroIsWhite, [this] {
    const uint32_t space = header_.colorSpace;
    if (space == FourCC("CMYK")) return true;
    // Gray can run either way, so the answer comes from the inverted-gray test for engine kind 0
    // and CMM 0, which has its own cache entry.
    if (space == FourCC("GRAY")) return IsInvertedGray(0, 0);
    const bool four = space == FourCC("4CLR");
    if (space != FourCC("YCbr") && space != FourCC("3CLR") && !four) return false;
    QORRef<QORProfile> lab(BuiltInLabProfile(Engine(), 0));
    // Two pixels of four words: all channels at 0, then all at full value (32768). With three
    // channels the first word of each pixel is padding and stays 0; with '4CLR' it is the first
    // channel.
    const uint16_t in[8] = {0, 0, 0, 0, four ? uint16_t(32768) : uint16_t(0), 32768, 32768, 32768};
    uint16_t out[8] = {};
    RunProbeTransform(this, lab.Get(), 1, four ? FourCC("ABCD") : FourCC("pABC"), in, FourCC("PLAB"), out, 2);
    // Words 1 and 5 are the L values of the two pixels, so this asks whether zero is lighter than
    // full.
    return out[1] > out[5];
  });
}

// Only the latest answer is kept, along with the engine kind and CMM it was computed for; a call
// with another pair replaces it.
bool QORProfile::IsInvertedGray(uint32_t engineKind, uint32_t cmm) {
  if (cache.invertedGray == 0 || cache.invertedGrayEngineKind != engineKind || cache.invertedGrayCMM != cmm) {
    const bool inverted = IsInvertedGrayProfile(this, engineKind, cmm);
    cache.invertedGray = inverted ? 1 : 2;
    cache.invertedGrayEngineKind = engineKind;
    cache.invertedGrayCMM = cmm;
  }
  return cache.invertedGray == 1;
}

namespace {

// Shared by both black-point queries; the slot holds one answer and the key it belongs to. Intent
// 4 stands for the header's intent and is resolved first, because the header may itself name 3
// (absolute colorimetric), for which the black point is 0 without an estimate.
uint16_t CachedBlackPoint(QORProfile* p, ProfileQueryCache::BlackPoint& slot, uint32_t intent, uint32_t engineKind,
                          uint32_t cmm, uint16_t (*estimate)(QORProfile*, uint32_t, uint32_t, uint32_t)) {
  if (intent == 4) intent = p->Header().intent;
  if (intent == 3) return 0;
  if (!slot.valid || slot.intent != intent || slot.engineKind != engineKind || slot.cmm != cmm) {
    // The estimate runs before the slot is touched, so if it throws, the old answer still matches
    // its old key.
    const uint16_t black = estimate(p, intent, engineKind, cmm);
    slot.blackL = black;
    slot.intent = intent;
    slot.engineKind = engineKind;
    slot.cmm = cmm;
    slot.valid = 1;
  }
  return slot.blackL;
}

}  // namespace

uint16_t QORProfile::SourceBlackPoint(uint32_t intentWord, uint32_t engineKind, uint32_t cmm) {
  return CachedBlackPoint(this, cache.sourceBlack, intentWord & 7, engineKind, cmm, &EstimateSourceBlackPoint);
}

uint16_t QORProfile::DestinationBlackPoint(uint32_t intentWord, uint32_t engineKind, uint32_t cmm) {
  // Bit 15 says that the destination has its own intent in bits 8 to 10. For 0x8201 the
  // destination uses 2 while SourceBlackPoint uses 1; for 0x0001 both use 1.
  const uint32_t intent = (intentWord & 0x8000u) ? (intentWord >> 8) & 7 : intentWord & 7;
  return CachedBlackPoint(this, cache.destinationBlack, intent, engineKind, cmm, &EstimateDestinationBlackPoint);
}

void QORProfile::MediaWhitePoint(int32_t out[3]) {
  // The illuminant stands in only for an absent tag; a 'wtpt' tag that is too short throws from
  // ReadXYZTag.
  if (ReadXYZTag(FourCC("wtpt"), out)) return;
  for (int i = 0; i < 3; ++i) out[i] = header_.illuminant[i];
}

uint32_t QORProfile::OverRangeCode() {
  int32_t white[3];
  MediaWhitePoint(white);
  // In 16.16 fixed point 0x10000 is 1.0, so 0x10001 is the first Y above it.
  return white[1] >= 0x10001 ? FourCC("mwpy") : 0;
}

bool QORProfile::IsOverRange() {
  if (header_.colorSpace != FourCC("RGB ")) return false;
  const uint32_t ciis = FourCC("ciis");
  // A well-formed 'ciis' tag (8 bytes of head plus one signature) decides alone: with any other
  // state the answer is no, whatever the white point or description says.
  if (Present(this, ciis) && TagSize(ciis) == 12 && TagType(ciis) == FourCC("sig ")) {
    const uint32_t state = TagWordAt8(this, ciis);
    return state == FourCC("scoe") || state == FourCC("sape") || state == FourCC("fpce");
  }
  int32_t white[3];
  if (ReadXYZTag(FourCC("wtpt"), white)) {
    if (white[1] >= 0x10001) return true;
  } else if (header_.illuminant[1] > 0x10000) {
    return true;
  }
  // The last resort is the start of the description, so "SDTV PAL" followed by more text still
  // matches. QORRef drops the caller's reference on each return path.
  QORRef<QORString> description(Description());
  const char* text = description->ASCII();
  if (text == nullptr) return false;
  return std::strncmp(text, "HDTV (Rec. 709)", 15) == 0 || std::strncmp(text, "SDTV NTSC", 9) == 0 ||
         std::strncmp(text, "SDTV PAL", 8) == 0;
}

// Chains a CRC over selected header fields and, in directory order, the signature and CRC of each
// tag that is not text. Profiles that differ only in descriptions, date or rendering intent
// therefore share a fingerprint.
uint32_t QORProfile::Fingerprint() {
  if (cache.fingerprint != 0) return cache.fingerprint;
  QORCRC crc;
  auto feed = [&crc](uint32_t v) {
    // The bytes are laid out lowest first by hand, so the value does not depend on the host's byte
    // order.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    crc.Update(b, 4);
  };
  feed(header_.version);
  feed(header_.deviceClass);
  feed(header_.colorSpace);
  feed(header_.pcs);
  for (int32_t v : header_.illuminant) feed(static_cast<uint32_t>(v));
  for (uint32_t i = 0; i < tagCount_; ++i) {
    const uint32_t signature = directory_[i].signature;
    const uint32_t type = TagType(signature);
    // Skips by type rather than signature, so text is left out under whatever signature it is
    // filed.
    if (type == FourCC("text") || type == FourCC("desc") || type == FourCC("mluc")) continue;
    feed(signature);
    feed(TagCRC(signature));
  }
  cache.fingerprint = crc.Value();
  return cache.fingerprint;
}

bool QORProfile::IsBuiltInXYZ() {
  // The colour space test comes first and spares other profiles the CRC of their tags.
  return header_.colorSpace == FourCC("XYZ ") && Fingerprint() == BuiltinFingerprint(Engine());
}

int CompareDateTime(const uint16_t a[6], const uint16_t b[6]) noexcept {
  for (int i = 0; i < 6; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void QORProfile::LatestDate(uint16_t out[6]) {
  out[0] = header_.year;
  out[1] = header_.month;
  out[2] = header_.day;
  out[3] = header_.hour;
  out[4] = header_.minute;
  out[5] = header_.second;
  const uint32_t calt = FourCC("calt");
  // 20 bytes are the 8-byte head plus six u16 values. A tag of another size or type is ignored and
  // the header date stands.
  if (!Present(this, calt) || TagSize(calt) != 20 || TagType(calt) != FourCC("dtim")) return;
  uint8_t b[12];
  ReadData(TagOffset(calt) + 8, 12, b);
  uint16_t date[6];
  for (int i = 0; i < 6; ++i) date[i] = ReadBE16(b + 2 * i);
  if (CompareDateTime(date, out) > 0) std::memcpy(out, date, sizeof date);
}

// The result tells where the ID came from: true for a 'TS01' tag with 8 bytes of head and 16 of
// ID, false for the profile's own ID.
bool QORProfile::SourceID(uint8_t out[16]) {
  const uint32_t ts01 = FourCC("TS01");
  if (Present(this, ts01) && TagSize(ts01) == 24 && TagType(ts01) == FourCC("data")) {
    ReadData(TagOffset(ts01) + 8, 16, out);
    return true;
  }
  ID(out);
  return false;
}

// Each entry takes 38 bytes, a 32-byte name and three u16 values, after a 12-byte head, so four
// channels need 164 bytes. The tag is refused unless its count equals the channel count, and
// out.count is set only at the end.
bool QORProfile::ColorantsFromTag(ColorantRecord& out) {
  const uint32_t clrt = FourCC("clrt");
  if (!Present(this, clrt) || TagType(clrt) != FourCC("clrt")) return false;
  const uint32_t count = ChannelCount();
  // The count is read only from a tag long enough to hold it.
  if (TagSize(clrt) < 12 || TagWordAt8(this, clrt) != count || TagSize(clrt) < 12 + 38ull * count) return false;
  const uint32_t offset = TagOffset(clrt);
  uint16_t pcs[kMaxColorants][3];
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[38];
    ReadData(offset + 12 + 38 * i, 38, b);
    std::memcpy(out.entries[i].name, b, 32);
    // A name in the file may fill all 32 bytes, so the terminator is forced.
    out.entries[i].name[31] = 0;
    out.entries[i].unused = 0;
    for (int c = 0; c < 3; ++c) pcs[i][c] = ReadBE16(b + 32 + 2 * c);
  }
  // XYZ coordinates have to go through a probe transform to become Lab; otherwise the stored
  // values only need narrowing to 8 bits.
  if (header_.pcs == FourCC("XYZ ")) {
    uint16_t xyz[kMaxColorants][4];
    uint8_t lab[kMaxColorants][4] = {};
    for (uint32_t i = 0; i < count; ++i) {
      xyz[i][0] = 0;
      for (int c = 0; c < 3; ++c) xyz[i][1 + c] = pcs[i][c];
    }
    QORRef<QORProfile> source(BuiltInPCSXYZProfile(Engine()));
    QORRef<QORProfile> destination(BuiltInLabProfile(Engine(), 0));
    RunProbeTransform(source.Get(), destination.Get(), 1, FourCC("PXYZ"), xyz, FourCC("plab"), lab, count);
    for (uint32_t i = 0; i < count; ++i) {
      out.entries[i].L = lab[i][1];
      out.entries[i].a = lab[i][2];
      out.entries[i].b = lab[i][3];
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      // Rounds 16 bits to 8 by dividing by 257: 65535 gives 255, 32896 gives 128, and 129 is the
      // smallest value that gives 1.
      out.entries[i].L = uint8_t((pcs[i][0] + 128u) / 257u);
      out.entries[i].a = uint8_t((pcs[i][1] + 128u) / 257u);
      out.entries[i].b = uint8_t((pcs[i][2] + 128u) / 257u);
    }
  }
  out.count = count;
  return true;
}

void QORProfile::Colorants(ColorantRecord& out) {
  if (ColorantsFromTag(out)) return;
  // These classes have no device colorants to probe, so without a usable 'clrt' tag there is no
  // answer.
  if (header_.deviceClass == FourCC("abst") || header_.deviceClass == FourCC("link")) ThrowQORError(QOR_ERR_BPRO);
  const uint32_t count = ChannelCount();
  const uint32_t space = header_.colorSpace;
  static const char* const kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
  static const char* const kRGB[] = {"Red", "Green", "Blue"};
  for (uint32_t i = 0; i < count; ++i) {
    char name[32];
    if (space == FourCC("CMYK")) {
      std::snprintf(name, sizeof name, "%s", kCMYK[i]);
    } else if (space == FourCC("GRAY")) {
      std::snprintf(name, sizeof name, "Gray");
    } else if (space == FourCC("RGB ")) {
      std::snprintf(name, sizeof name, "%s", kRGB[i]);
    } else {
      std::snprintf(name, sizeof name, "Colorant %u", i + 1);
    }
    SetName(out.entries[i], name);
  }
  const uint32_t packing = ColorantPacking(space);
  uint8_t in[kMaxColorants * kMaxColorants] = {};
  uint8_t lab[kMaxColorants][4] = {};
  // Builds one pixel per channel with only that channel full. With three channels, bytes 0, 4 and
  // 8 are set, giving pure red, green and blue.
  for (uint32_t i = 0; i < count; ++i) in[i * count + i] = 255;
  QORRef<QORProfile> destination(BuiltInLabProfile(Engine(), 0));
  RunProbeTransform(this, destination.Get(), 1, packing, in, FourCC("plab"), lab, count);
  for (uint32_t i = 0; i < count; ++i) {
    // Byte 0 of each 'plab' pixel is padding.
    out.entries[i].L = lab[i][1];
    out.entries[i].a = lab[i][2];
    out.entries[i].b = lab[i][3];
  }
  out.count = count;
}

// Asks for intent 1 with engine kind 0 and CMM 0, and so shares the source black slot of the
// cache. A value of exactly 327 is not light.
bool HasLightBlack(QORProfile* profile) { return profile->SourceBlackPoint(1, 0, 0) > 327; }

bool HasDimPaperWhite(QORProfile* profile) {
  int32_t white[3];
  profile->MediaWhitePoint(white);
  // With an illuminant Y of 65536 the limit truncates to 64880, so 64879 is dim and 64880 is not.
  return white[1] < static_cast<int32_t>(0.99 * profile->Header().illuminant[1]);
}

bool QORProfile::LightBlack() {
  // TriState stores the answer only after the test returns, so a throw leaves it unknown and the
  // next call tries again.
  return TriState(cache.lightBlack, [this] { return HasLightBlack(this); });
}

bool QORProfile::DimPaperWhite() {
  return TriState(cache.dimPaperWhite, [this] { return HasDimPaperWhite(this); });
}

bool QORProfile::IsUsableMonitorProfile() {
  return TriState(cache.usableMonitor, [this] { return TestMonitorProfile(this); });
}

bool TestMonitorProfile(QORProfile* profile) {
  const uint32_t space = profile->Header().colorSpace;
  const bool rgb = space == FourCC("RGB ");
  if (!profile->InputCapable() || !profile->OutputCapable() || (!rgb && space != FourCC("GRAY"))) return false;
  try {
    // Only checks that the description can be read; the reference is released at once.
    QORRef<QORString> description(profile->Description());
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
    return false;
  }
  QORGlobals* engine = profile->Engine();
  const uint32_t fingerprint = profile->Fingerprint();
  // The engine remembers the fingerprint of the last profile that failed the probes, so another
  // with the same fingerprint fails without running transforms.
  if (fingerprint == engine->FailingMonitorFingerprint()) return false;

  bool usable = false;
  try {
    QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
    const uint32_t device = rgb ? FourCC("PRGB") : FourCC("G15K");
    const uint32_t channels = rgb ? 3 : 1;
    // L at full scale with a and b at 16384, the neutral point of this encoding. Word 0 is
    // padding.
    const uint16_t labWhite[4] = {0, 32768, 16384, 16384};
    uint16_t deviceOut[4] = {};
    RunProbeTransform(lab.Get(), profile, 1, FourCC("PLAB"), labWhite, device, deviceOut, 1);
    const uint16_t* channelsOut = rgb ? deviceOut + 1 : deviceOut;
    bool whiteReached = true;
    // Each device channel must reach 31868 of 32768, about 97.25 percent.
    for (uint32_t c = 0; c < channels; ++c) whiteReached = whiteReached && channelsOut[c] >= 31868;

    const uint16_t deviceWhite[4] = {uint16_t(rgb ? 0 : 32768), 32768, 32768, 32768};
    uint16_t labOut[4] = {};
    RunProbeTransform(profile, lab.Get(), 1, device, deviceWhite, FourCC("PLAB"), labOut, 1);
    // The way back must give L of at least about 97.25, with a and b from 16000 to 16768, which is
    // 384 either side of neutral.
    const bool neutral = labOut[1] >= 31868 && labOut[2] >= 16000 && labOut[2] < 16769 && labOut[3] >= 16000 &&
                         labOut[3] < 16769;
    usable = whiteReached && neutral;
  } catch (const QORException& e) {
    // A resource error leaves here, before the fingerprint is recorded, so it does not mark the
    // profile as failing.
    RethrowIfResourceError(e);
    usable = false;
  }
  if (!usable) engine->FailingMonitorFingerprint() = fingerprint;
  return usable;
}

uint32_t QueryProfile(QORGlobals* engine, void* profile, uint32_t selector, uint32_t* out) {
  return Procedure([&] {
    if (out == nullptr) ThrowQORError(QOR_ERR_PARM);
    QORProfile* p = ValidateObjectAs<QORProfile>(profile, engine);
    QOREngineLock lock(engine);
    // The answer goes into a local first, so a query that throws leaves *out unchanged.
    uint32_t value;
    if (selector == FourCC("enW0")) {
      value = p->ZeroIsWhite();
    } else if (selector == FourCC("pVer")) {
      value = ProfileMajorVersion(p->Header());
    } else if (selector == FourCC("spIK")) {
      value = p->LightBlack();
    } else if (selector == FourCC("spPW")) {
      value = p->DimPaperWhite();
    } else if (selector == FourCC("vMon")) {
      value = p->IsUsableMonitorProfile();
    } else {
      ThrowQORError(QOR_ERR_UQRY);
    }
    *out = value;
  });
}
