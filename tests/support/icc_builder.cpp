/*
 * Composes ICC profiles in memory with big-endian fields. Setters write straight into the 128-byte
 * header, while tags queue up as table entries and data blocks until Build lays everything out and
 * works out the offsets. Build leaves the builder unchanged, so more tags can be added and Build
 * called again. The payload functions start from RawTag and then patch or append fields, relying
 * on the Put helpers to grow the vector.
 */
#include "icc_builder.h"

#include <cstring>
#include <stdexcept>

// The first character lands in the highest byte, so "RGB " gives 0x52474220; shorter names need
// their trailing blanks. The uint8_t casts prevent sign extension of characters above 0x7F.
uint32_t Sig(std::string_view s) {
  if (s.size() != 4) throw std::invalid_argument("signature needs four characters");
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

void PutBE32(IccBytes& b, size_t o, uint32_t v) {
  // Writing past the end grows the vector with zeros, so passing b.size() as the offset appends.
  if (b.size() < o + 4) b.resize(o + 4);
  b[o] = uint8_t(v >> 24);
  b[o + 1] = uint8_t(v >> 16);
  b[o + 2] = uint8_t(v >> 8);
  b[o + 3] = uint8_t(v);
}

void PutBE16(IccBytes& b, size_t o, uint16_t v) {
  if (b.size() < o + 2) b.resize(o + 2);
  b[o] = uint8_t(v >> 8);
  b[o + 1] = uint8_t(v);
}

// Unlike the Put helpers this never grows the vector: at() throws when any of the four bytes is
// outside it.
uint32_t GetBE32(const IccBytes& b, size_t o) {
  return uint32_t(b.at(o)) << 24 | uint32_t(b.at(o + 1)) << 16 | uint32_t(b.at(o + 2)) << 8 |
         uint32_t(b.at(o + 3));
}

namespace {
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
}  // namespace

IccBuilder::IccBuilder() {
  std::memset(header_, 0, sizeof header_);
  Put32(header_ + 4, Sig("TEST"));
  Put32(header_ + 8, 0x02100000);
  Put32(header_ + 12, Sig("mntr"));
  Put32(header_ + 16, Sig("RGB "));
  Put32(header_ + 20, Sig("XYZ "));
  Put32(header_ + 36, Sig("acsp"));
  Put32(header_ + 40, Sig("APPL"));
  Put32(header_ + 68, 0x0000F6D6);
  Put32(header_ + 72, 0x00010000);
  Put32(header_ + 76, 0x0000D32C);
}

IccBuilder& IccBuilder::Version(uint32_t v) { return HeaderU32(8, v); }
IccBuilder& IccBuilder::DeviceClass(std::string_view s) { return HeaderU32(12, Sig(s)); }
IccBuilder& IccBuilder::ColorSpace(std::string_view s) { return HeaderU32(16, Sig(s)); }
IccBuilder& IccBuilder::PCS(std::string_view s) { return HeaderU32(20, Sig(s)); }
IccBuilder& IccBuilder::Platform(std::string_view s) { return HeaderU32(40, Sig(s)); }
IccBuilder& IccBuilder::Flags(uint32_t v) { return HeaderU32(44, v); }
IccBuilder& IccBuilder::Intent(uint32_t v) { return HeaderU32(64, v); }
IccBuilder& IccBuilder::ID(const uint8_t id[16]) {
  std::memcpy(header_ + 84, id, 16);
  return *this;
}
IccBuilder& IccBuilder::HeaderU32(uint32_t offset, uint32_t v) {
  Put32(header_ + offset, v);
  return *this;
}

IccBuilder& IccBuilder::Tag(std::string_view sig, IccBytes data) {
  data_.push_back(std::move(data));
  // Stores an index instead of an offset, because offsets depend on the final length of the table.
  entries_.push_back({Sig(sig), int(data_.size() - 1), 0, 0});
  return *this;
}

IccBuilder& IccBuilder::Share(std::string_view sig, std::string_view existing) {
  for (const Entry& e : entries_) {
    // Raw entries own no data and cannot be shared. Returning straight after push_back matters, as
    // it may reallocate entries_ and invalidate e.
    if (e.sig == Sig(existing) && e.dataIndex >= 0) {
      entries_.push_back({Sig(sig), e.dataIndex, 0, 0});
      return *this;
    }
  }
  throw std::invalid_argument("no such tag to share");
}

IccBuilder& IccBuilder::RawEntry(uint32_t sig, uint32_t offset, uint32_t size) {
  entries_.push_back({sig, -1, offset, size});
  return *this;
}

IccBuilder& IccBuilder::RGBMatrixTRC(uint16_t gamma8_8) {
  // rTRC must be added before the two Share calls, which look it up by signature.
  return Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
      .Tag("rXYZ", XYZTag(0x6FA2, 0x38F5, 0x0390))
      .Tag("gXYZ", XYZTag(0x6299, 0xB785, 0x18DA))
      .Tag("bXYZ", XYZTag(0x24A0, 0x0F84, 0xB6CF))
      .Tag("rTRC", CurveGammaTag(gamma8_8))
      .Share("gTRC", "rTRC")
      .Share("bTRC", "rTRC");
}

IccBuilder& IccBuilder::SizeField(uint32_t v) {
  sizeOverride_ = true;
  sizeField_ = v;
  return *this;
}

IccBuilder& IccBuilder::CountField(uint32_t v) {
  countOverride_ = true;
  countField_ = v;
  return *this;
}

IccBytes IccBuilder::Build() const {
  IccBytes out(header_, header_ + 128);
  const uint32_t count = uint32_t(entries_.size());
  // The override changes only the number written; the table is still sized from the real entries,
  // so the two can disagree.
  PutBE32(out, 128, countOverride_ ? countField_ : count);
  const size_t tableEnd = 132 + size_t(12) * count;
  out.resize(tableEnd, 0);
  std::vector<uint32_t> dataOffset(data_.size(), 0);
  // Each block starts on a multiple of 4: a 14-byte curve at 240 ends at 254, and the next block
  // starts at 256.
  for (size_t i = 0; i < data_.size(); ++i) {
    while (out.size() % 4) out.push_back(0);
    dataOffset[i] = uint32_t(out.size());
    out.insert(out.end(), data_[i].begin(), data_[i].end());
  }
  while (out.size() % 4) out.push_back(0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const uint32_t off = e.dataIndex >= 0 ? dataOffset[size_t(e.dataIndex)] : e.offset;
    // The table records the unpadded length, 14 for that curve.
    const uint32_t size = e.dataIndex >= 0 ? uint32_t(data_[size_t(e.dataIndex)].size()) : e.size;
    PutBE32(out, 132 + 12 * i, e.sig);
    PutBE32(out, 136 + 12 * i, off);
    PutBE32(out, 140 + 12 * i, size);
  }
  // Written last, once the length is known; it includes the padding after the final block.
  PutBE32(out, 0, sizeOverride_ ? sizeField_ : uint32_t(out.size()));
  return out;
}

IccBytes RawTag(std::string_view type, const IccBytes& payload) {
  IccBytes t(8, 0);
  PutBE32(t, 0, Sig(type));
  t.insert(t.end(), payload.begin(), payload.end());
  return t;
}

IccBytes XYZTag(int32_t x, int32_t y, int32_t z) {
  IccBytes t = RawTag("XYZ ", {});
  PutBE32(t, 8, uint32_t(x));
  PutBE32(t, 12, uint32_t(y));
  PutBE32(t, 16, uint32_t(z));
  return t;
}

IccBytes CurveGammaTag(uint16_t gamma) {
  IccBytes t = RawTag("curv", {});
  // A count of 1 makes the single value a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about
  // 2.2.
  PutBE32(t, 8, 1);
  PutBE16(t, 12, gamma);
  return t;
}

IccBytes TextTypeTag(std::string_view text, bool nul) {
  IccBytes payload(text.begin(), text.end());
  if (nul) payload.push_back(0);
  return RawTag("text", payload);
}

IccBytes SigTag(std::string_view sig) {
  IccBytes t = RawTag("sig ", {});
  PutBE32(t, 8, Sig(sig));
  return t;
}

IccBytes DescTag(std::string_view ascii, const std::u16string& unicode, bool unicodeNul) {
  IccBytes t = RawTag("desc", {});
  // The count includes the terminating NUL, so "Test RGB" gives 9.
  const uint32_t n = uint32_t(ascii.size() + 1);
  PutBE32(t, 8, n);
  t.insert(t.end(), ascii.begin(), ascii.end());
  t.push_back(0);
  PutBE32(t, t.size(), 0);  // Unicode language code
  std::u16string u = unicode;
  // An empty Unicode part keeps a count of 0 and gets no NUL even when unicodeNul is set.
  if (!u.empty() && unicodeNul) u.push_back(0);
  PutBE32(t, t.size(), uint32_t(u.size()));
  for (char16_t c : u) PutBE16(t, t.size(), uint16_t(c));
  PutBE16(t, t.size(), 0);  // ScriptCode code
  t.push_back(0);           // ScriptCode count
  // The ScriptCode text has a fixed 67 bytes, present even though its count is zero.
  t.resize(t.size() + 67, 0);
  return t;
}

IccBytes MlucTag(const std::vector<MlucRecord>& records) {
  IccBytes t = RawTag("mluc", {});
  const uint32_t n = uint32_t(records.size());
  PutBE32(t, 8, n);
  PutBE32(t, 12, 12);
  uint32_t textOffset = 16 + 12 * n;
  // Reserving all records first makes t.size() the offset of the next text, measured from the
  // tag's start. With two records the texts begin at 40, and five characters put the second at 50.
  t.resize(textOffset, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const MlucRecord& r = records[i];
    const uint32_t len = uint32_t(r.text.size() * 2);
    // lang and country need at least two characters each, since indexing a string_view is
    // unchecked.
    PutBE16(t, 16 + 12 * i, uint16_t(uint8_t(r.lang[0]) << 8 | uint8_t(r.lang[1])));
    PutBE16(t, 18 + 12 * i, uint16_t(uint8_t(r.country[0]) << 8 | uint8_t(r.country[1])));
    PutBE32(t, 20 + 12 * i, len);
    PutBE32(t, 24 + 12 * i, uint32_t(t.size()));
    for (char16_t c : r.text) PutBE16(t, t.size(), uint16_t(c));
  }
  return t;
}

IccBuilder MinimalRGBBuilder(std::string_view description, uint16_t gamma8_8) {
  IccBuilder b;
  b.Tag("desc", DescTag(description)).Tag("cprt", TextTypeTag("No copyright")).RGBMatrixTRC(gamma8_8);
  return b;
}

IccBytes MinimalRGBProfile() { return MinimalRGBBuilder().Build(); }
