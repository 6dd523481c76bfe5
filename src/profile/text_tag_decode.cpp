/*
 * Takes ICC text tags apart into ASCII, UTF-16 or script text. For 'desc', DecodeDescFullForm
 * checks the ASCII part and the total size, then hands over to the Unicode part when its count is
 * nonzero and to the script part otherwise. It returns false rather than throwing, which leaves
 * DescASCIIText as the simpler reading. DecodeMluc is separate and throws on the first bad record,
 * so no partial list is returned.
 */
#include "profile/text_tag_decode.h"

#include <cstring>
#include <string>

#include "profile/profile_header.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"

namespace {

// Bounds-checked big-endian reads; false past the data.
struct TagReader {
  const uint8_t* data;
  uint64_t size;
  // Positions are 64-bit sums of 32-bit fields, so adding the width cannot wrap.
  bool U32(uint64_t at, uint32_t& v) const {
    if (at + 4 > size) return false;
    v = ReadBE32(data + at);
    return true;
  }
  bool U16(uint64_t at, uint16_t& v) const {
    if (at + 2 > size) return false;
    v = ReadBE16(data + at);
    return true;
  }
  bool U8(uint64_t at, uint8_t& v) const {
    if (at + 1 > size) return false;
    v = data[at];
    return true;
  }
};

// Needs u to be nonzero and out.ascii to be set already, as the ASCII text is compared below.
bool DecodeUnicodePart(const TagReader& r, uint64_t n, uint32_t u, DescTagText& out) {
  if (u == 0xFFFFFFFFu || (uint64_t(u) + 1) * 2 > 0xFFFFFFFFull) return false;
  const uint64_t textAt = 20 + n;
  if (textAt + uint64_t(u) * 2 > r.size) return false;
  // The extra zero unit ends the text even when the tag stores no terminator.
  std::vector<char16_t> text(size_t(u) + 1, 0);
  for (uint32_t i = 0; i < u; ++i) text[i] = char16_t(ReadBE16(r.data + textAt + 2ull * i));
  // A NUL is accepted only as the last unit: A, B, 0 passes, while A, 0, B fails.
  for (uint32_t i = 0; i + 1 < u; ++i)
    if (text[i] == 0) return false;
  // text[u] is already the terminator when the last unit is not one.
  size_t start = 0;
  if (text[0] == 0xFEFF) {
    start = 1;
  } else if (text[0] == 0xFFFE) {
    start = 1;
    // The mark read as 0xFFFE means the units are little-endian, so 0x4100 becomes 0x0041.
    // Swapping keeps nonzero units nonzero, and the added zero stops the loop.
    for (size_t i = 1; text[i] != 0; ++i) text[i] = char16_t((text[i] >> 8) | (text[i] << 8));
  }
  if (text[start] == 0) return false;
  // The count byte follows the 2-byte script code, and its field holds at most 67 bytes.
  uint8_t scriptCount;
  if (!r.U8(textAt + uint64_t(u) * 2 + 2, scriptCount) || scriptCount >= 68) return false;

  // Unicode that only widens the ASCII bytes (with characters of 128 or more) says nothing
  // the ASCII text does not: the platform's code page decodes it better.
  const auto* a = reinterpret_cast<const uint8_t*>(out.ascii);
  const char16_t* w = text.data() + start;
  bool agree = true, high = false;
  size_t i = 0;
  for (; a[i] && w[i]; ++i) {
    const char16_t wide = w[i];
    // Byte 0xE9 matches both 0x00E9 and the sign-extended 0xFFE9.
    if (wide != char16_t(a[i]) && wide != char16_t(int16_t(int8_t(a[i])))) agree = false;
    if (wide >= 128) high = true;
  }
  // Both texts must also end together. Pure ASCII text has no high unit and stays kUnicode.
  if (agree && a[i] == 0 && w[i] == 0 && high) {
    out.kind = DescTagText::kASCII;
    return true;
  }
  out.kind = DescTagText::kUnicode;
  out.unicode.assign(w, w + (std::char_traits<char16_t>::length(w) + 1));
  return true;
}

bool DecodeScriptPart(const TagReader& r, uint64_t n, DescTagText& out) {
  uint16_t code;
  uint8_t count;
  if (!r.U16(n + 20, code) || !r.U8(n + 22, count)) return false;
  if (count == 0 || count > 67) return false;
  // All 67 bytes are copied whatever the count says, so the whole field must be present.
  if (n + 23 + 67 > r.size) return false;
  std::memcpy(out.scriptText, r.data + n + 23, 67);
  out.scriptText[67] = 0;
  if (out.scriptText[0] == 0) return false;
  out.kind = DescTagText::kMacScript;
  out.scriptCode = int16_t(code);
  return true;
}

}  // namespace

bool DecodeDescFullForm(const uint8_t* data, uint32_t size, DescTagText& out) {
  const TagReader r{data, size};
  uint32_t type, reserved, n, u;
  if (!r.U32(0, type) || type != QOR_FOURCC('d', 'e', 's', 'c')) return false;
  if (!r.U32(4, reserved) || reserved != 0) return false;
  if (!r.U32(8, n) || n < 2) return false;
  uint8_t last;
  // This NUL must be confirmed first, because it is what stops strlen inside the tag. The length
  // comparison then rejects an earlier NUL.
  if (!r.U8(12 + uint64_t(n) - 1, last) || last != 0) return false;
  const char* ascii = reinterpret_cast<const char*>(data + 12);
  if (std::strlen(ascii) + 1 != n) return false;
  if (!r.U32(16 + uint64_t(n), u)) return false;
  // The fixed 90 bytes are 12 before the ASCII text, 8 for the Unicode language and count, and 70
  // for the script part.
  if (uint64_t(size) != uint64_t(n) + 2 * uint64_t(u) + 90) return false;
  out.ascii = ascii;
  // out.ascii points into data, so the tag bytes must outlive the result.
  if (u != 0) return DecodeUnicodePart(r, n, u, out);
  return DecodeScriptPart(r, n, out);
}

const char* DescASCIIText(const uint8_t* data, uint32_t size) {
  if (size < 12 || size - 12 <= 1) ThrowQORError(QOR_ERR_BPRO);
  const char* text = reinterpret_cast<const char*>(data + 12);
  // The search starts at the second byte, so a NUL in the first alone is not enough.
  if (!std::memchr(text + 1, 0, size - 13)) ThrowQORError(QOR_ERR_BPRO);
  return text;
}

std::vector<MlucEntry> DecodeMluc(const uint8_t* data, uint32_t size) {
  if (size < 28) ThrowQORError(QOR_ERR_BPRO);
  const uint32_t n = ReadBE32(data + 8);
  const uint32_t r = ReadBE32(data + 12);
  const uint64_t table = uint64_t(n) * r;
  if (table > 0xFFFFFFFFull || table + 16 > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  // A record needs 12 bytes. Longer ones are accepted, with r as the stride and the extra bytes
  // ignored.
  if (int32_t(r) >= 0 && int32_t(r) <= 11) ThrowQORError(QOR_ERR_BPRO);
  if (n == 0 || size < table + 16) ThrowQORError(QOR_ERR_BPRO);
  std::vector<MlucEntry> entries;
  entries.reserve(n);
  // Records may share one text, so decoded text can outgrow the tag many times over;
  // a bound on the whole keeps a crafted tag from demanding gigabytes.
  uint64_t decoded = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* rec = data + 16 + uint64_t(i) * r;
    const uint32_t length = ReadBE32(rec + 4);
    const uint32_t offset = ReadBE32(rec + 8);
    // Lengths count bytes, so an odd one would split a UTF-16 unit. Text may not overlap the
    // header or the record table.
    if ((length & 1) || offset < table + 16 || uint64_t(length) + offset > size ||
        length >= 0xFFFFFFFEu)
      ThrowQORError(QOR_ERR_BPRO);
    decoded += length;
    if (decoded > kMaxMlucTextBytes) ThrowQORError(QOR_ERR_BPRO);
    MlucEntry e{ReadBE16(rec), ReadBE16(rec + 2), {}};
    // The additional unit stays zero and terminates the text.
    e.text.resize(length / 2 + 1, 0);
    for (uint32_t k = 0; k < length / 2; ++k) e.text[k] = char16_t(ReadBE16(data + offset + 2ull * k));
    entries.push_back(std::move(e));
  }
  return entries;
}
