#pragma once
// Raw ICC profile bytes for tests, including deliberately broken ones.
//
// IccBuilder lays out a well-formed container (header, table, 4-aligned tag data); tests then
// damage the bytes with the Put helpers or build the table by hand with RawEntry().

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using IccBytes = std::vector<uint8_t>;

uint32_t Sig(std::string_view fourChars);

void PutBE32(IccBytes& b, size_t offset, uint32_t v);
void PutBE16(IccBytes& b, size_t offset, uint16_t v);
uint32_t GetBE32(const IccBytes& b, size_t offset);

class IccBuilder {
 public:
  IccBuilder();

  // Header fields in host order; the rest of the header is zero with 'acsp' at 36.
  IccBuilder& Version(uint32_t v);
  IccBuilder& DeviceClass(std::string_view s);
  IccBuilder& ColorSpace(std::string_view s);
  IccBuilder& PCS(std::string_view s);
  IccBuilder& Platform(std::string_view s);
  IccBuilder& Flags(uint32_t v);
  IccBuilder& Intent(uint32_t v);
  IccBuilder& ID(const uint8_t id[16]);
  IccBuilder& HeaderU32(uint32_t offset, uint32_t v);

  // A tag with its own data block.
  IccBuilder& Tag(std::string_view sig, IccBytes data);
  // Another table entry pointing at the data of an earlier tag.
  IccBuilder& Share(std::string_view sig, std::string_view existing);
  // A table entry with a free offset and size; no data is laid out for it.
  IccBuilder& RawEntry(uint32_t sig, uint32_t offset, uint32_t size);
  // The matrix/TRC tags of the minimal RGB profile: wtpt, rXYZ, gXYZ, bXYZ and one rTRC of
  // the given gamma that gTRC and bTRC share.
  IccBuilder& RGBMatrixTRC(uint16_t gamma8_8 = 0x0233);

  // The profile; size field = the bytes laid out, unless SizeField() overrides it.
  IccBytes Build() const;
  IccBuilder& SizeField(uint32_t v);
  IccBuilder& CountField(uint32_t v);

 private:
  struct Entry {
    uint32_t sig;
    int dataIndex;  // -1: raw entry
    uint32_t offset, size;
  };
  uint8_t header_[128];
  std::vector<Entry> entries_;
  std::vector<IccBytes> data_;
  bool sizeOverride_ = false, countOverride_ = false;
  uint32_t sizeField_ = 0, countField_ = 0;
};

// Tag payloads (type signature and reserved word included).
IccBytes XYZTag(int32_t x, int32_t y, int32_t z);
IccBytes CurveGammaTag(uint16_t gamma8_8);
IccBytes TextTypeTag(std::string_view text, bool nul = true);
IccBytes SigTag(std::string_view sig);
// textDescriptionType: ASCII part; optional UTF-16 part (count includes the NUL you pass);
// a zero ScriptCode part.
IccBytes DescTag(std::string_view ascii, const std::u16string& unicode = {},
                 bool unicodeNul = true);
struct MlucRecord {
  std::string_view lang, country;
  std::u16string text;
};
IccBytes MlucTag(const std::vector<MlucRecord>& records);
IccBytes RawTag(std::string_view type, const IccBytes& payloadAfterReserved);

// A small, valid RGB matrix/TRC display profile (desc, cprt, wtpt, rXYZ.., one shared TRC).
IccBytes MinimalRGBProfile();
// Its builder, with another description or gamma, for tests that change or add to it.
IccBuilder MinimalRGBBuilder(std::string_view description = "Test RGB",
                             uint16_t gamma8_8 = 0x0233);
