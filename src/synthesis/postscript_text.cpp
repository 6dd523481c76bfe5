/*
 * Turns numbers, strings, curves, matrices and lookup tables into PostScript text appended to an
 * output buffer. The larger emitters are built from the number, integer and entry-head writers,
 * and the length of a channel name drives their loops. The decode and encode emitters first find
 * out which parts differ from the identity, then write a range entry if offsets or scales need
 * one, then one procedure per channel. No state is kept between calls except in the buffer, so the
 * order of calls is the order of the text.
 */
#include "synthesis/postscript_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/mxcsr_guard.h"
#include "runtime/qor_exception.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// One letter is one channel, so "DEFG" gives 4. The range emitters hold arrays of four, which
// makes four letters the longest name allowed.
uint32_t Channels(const char* name) noexcept { return uint32_t(std::strlen(name)); }

// "dup /" stem name, as one piece.
void WriteEntryHead(QOROutputBuffer& out, const char* stem, const char* name) {
  char head[32];
  // The returned length is used as it is, so stem and name must fit the array with the null: "dup
  // /DecodeDEFG" takes 15 characters.
  const int n = std::snprintf(head, sizeof head, "dup /%s%s", stem, name);
  out.Append(head, uint32_t(n));
}

bool AnyNonZero(const double* v, uint32_t n) noexcept {
  // A null array means zero offsets. Callers index the array only after a true result, which also
  // proves that it is not null.
  if (v == nullptr) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (v[i] != 0) return true;
  return false;
}

bool AnyNotOne(const double* v, uint32_t n) noexcept {
  if (v == nullptr) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (v[i] != 1) return true;
  return false;
}

bool AnyCurve(const ICCStep1DTable* const* t, uint32_t n) noexcept {
  if (t == nullptr) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (t[i] != nullptr) return true;
  return false;
}

// Channel i takes the same curve as channel i - 1 (both absent counts as the same).
bool SameCurve(const ICCStep1DTable* const* t, uint32_t i) {
  // Reads element i - 1, so i must be at least 1. Callers test i > 0 first.
  return (t[i] != nullptr && t[i]->Equals(t[i - 1])) || (t[i] == nullptr && t[i - 1] == nullptr);
}

void WriteRange(QOROutputBuffer& out, const char* name, const double* lo, const double* hi) {
  WriteEntryHead(out, "Range", name);
  out.Append(" [");
  for (uint32_t i = 0; i < Channels(name); ++i) {
    if (i > 0) out.Append(" ");
    WritePostScriptNumber(out, lo[i]);
    out.Append(" ");
    WritePostScriptNumber(out, hi[i]);
  }
  out.Append("] put\n");
}

}  // namespace

void WritePostScriptText(QOROutputBuffer& out, const char* text) { out.Append(text); }

void WritePostScriptInteger(QOROutputBuffer& out, uint32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%u", value);
  out.Append(text, uint32_t(n));
}

void WritePostScriptNumber(QOROutputBuffer& out, double value, uint32_t digits) {
  MXCSRGuard guard;
  if (!std::isfinite(value)) ThrowQORError(QOR_ERR_BPRO);
  const bool negative = value < 0;
  double x = std::fabs(value);
  for (uint32_t i = 0; i < digits; ++i) x *= 10;
  // The extra 0.0001 lifts scaled values that fall a hair short of a half: 2.49995 becomes 3.00005
  // and rounds to 3.
  x += 0.5001;
  // A finite value can still overflow in the scaling: 1e300 with 10 digits would become 1e310.
  if (!std::isfinite(x)) ThrowQORError(QOR_ERR_BPRO);
  // Values that round to zero leave before the sign is written, so -1e-11 with 10 digits gives "0"
  // and not "-0".
  if (x < 1) {
    out.Append("0", 1);
    return;
  }
  uint32_t k = 0;
  // Brings x below 1 and counts its digits in k, so that the loop below can peel them off from the
  // front. 1.25 with 2 digits is 125.5001 here, which gives k = 3 and x = 0.1255001.
  while (x >= 1) {
    x /= 10;
    ++k;
  }
  if (negative) out.Append("-", 1);
  bool pointPending = false;
  uint32_t zeros = 0;
  // No integer digit exists, so a 0 is written and the missing leading fraction zeros are owed.
  // 0.05 with 3 digits scales to 50.5001, k is 2, one zero is owed, and the result is "0.05".
  if (k <= digits) {
    out.Append("0", 1);
    pointPending = true;
    zeros = digits - k;
  }
  for (uint32_t i = 0; i < k; ++i) {
    x *= 10;
    // Repeated division and multiplication can drift slightly outside the digit range; the clamp
    // keeps the character a decimal digit.
    const int digit = std::clamp(int(x), 0, 9);
    x -= digit;
    const uint32_t position = k - i;
    const char c = char('0' + digit);
    if (position > digits) {
      out.Append(&c, 1);
      // The last integer digit only marks the point as due. It is written when a nonzero fraction
      // digit follows, so 3 comes out as "3" and not "3.".
      if (position - 1 == digits) pointPending = true;
    } else if (digit == 0) {
      // Zeros are held back until a nonzero digit needs them, and those still held at the end are
      // dropped as trailing zeros.
      ++zeros;
    } else {
      if (pointPending) {
        out.Append(".", 1);
        pointPending = false;
      }
      for (; zeros > 0; --zeros) out.Append("0", 1);
      out.Append(&c, 1);
    }
  }
}

void WritePostScriptString(QOROutputBuffer& out, const uint8_t* bytes, uint32_t count) {
  int64_t depth = 0;
  bool balanced = true;
  // Parentheses may stand unescaped in a PostScript string if they pair up. "a(b)c" passes, while
  // "a)b(c" fails at its first parenthesis although the counts agree, and then both are escaped.
  for (uint32_t i = 0; i < count && balanced; ++i) {
    if (bytes[i] == '(') ++depth;
    if (bytes[i] == ')') {
      if (depth == 0) balanced = false;
      --depth;
    }
  }
  balanced = balanced && depth == 0;
  out.Append("(", 1);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b == '(' || b == ')') {
      const char escaped[2] = {'\\', char(b)};
      out.Append(balanced ? escaped + 1 : escaped, balanced ? 1 : 2);
    } else if (b == '\\') {
      out.Append("\\\\", 2);
    } else if (b < 0x20 || b >= 0x7F) {
      // Three octal digits are written even for small values, so a digit that follows cannot be
      // read as part of the escape: byte 0x0A before '1' gives \0121.
      const char octal[4] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
      out.Append(octal, 4);
    } else {
      out.Append(&b, 1);
    }
  }
  out.Append(")", 1);
}

void WritePostScriptDecodeRange(QOROutputBuffer& out, const char* name, const double* offsets,
                                const double* scales) {
  double lo[4], hi[4];
  for (uint32_t i = 0; i < Channels(name); ++i) {
    // The decode procedure computes (v + offset) * scale, so its results 0 and 1 come from -offset
    // and 1/scale - offset. The range covers these and 0 to 1: offset 0.5 with scale 0.5 gives
    // -0.5 to 1.5. A zero scale makes the bound infinite, which the number writer rejects with
    // 'bPro'.
    const double o = offsets ? offsets[i] : 0.0;
    const double inverse = scales ? 1 / scales[i] : 1.0;
    lo[i] = std::min(0.0, -o);
    hi[i] = std::max(1.0, inverse - o);
  }
  WriteRange(out, name, lo, hi);
}

void WritePostScriptEncodeRange(QOROutputBuffer& out, const char* name, const double* offsets) {
  double lo[4], hi[4];
  for (uint32_t i = 0; i < Channels(name); ++i) {
    // Widens 0 to 1 just enough for the added offset: -0.25 gives -0.25 to 1, and 0.25 gives 0 to
    // 1.25. The offsets must not be null here.
    lo[i] = offsets[i] <= 0 ? offsets[i] : 0.0;
    hi[i] = offsets[i] <= 0 ? 1.0 : 1 + offsets[i];
  }
  WriteRange(out, name, lo, hi);
}

void WritePostScriptDecode(QOROutputBuffer& out, const char* name, const double* offsets, const double* scales,
                           const ICCStep1DTable* const* curves) {
  const uint32_t c = Channels(name);
  const bool useOffsets = AnyNonZero(offsets, c), useScales = AnyNotOne(scales, c), useCurves = AnyCurve(curves, c);
  if (useOffsets || useScales) WritePostScriptDecodeRange(out, name, offsets, scales);
  // Identity channels get no entry, which leaves the PostScript default in force, itself the
  // identity.
  if (!useOffsets && !useScales && !useCurves) return;
  WriteEntryHead(out, "Decode", name);
  // A one-channel entry such as DecodeA takes a bare procedure, the others an array of procedures.
  out.Append(c > 1 ? " [\n" : "\n");
  for (uint32_t i = 0; i < c; ++i) {
    // Inside the open array the previous procedure is on top of the operand stack, so "dup"
    // supplies an equal one for this channel. Every part in use must match.
    if (i > 0 && (!useOffsets || offsets[i] == offsets[i - 1]) && (!useScales || scales[i] == scales[i - 1]) &&
        (!useCurves || SameCurve(curves, i))) {
      out.Append("dup\n");
      continue;
    }
    out.Append("{", 1);
    bool written = false;
    // Offset, scale, curve is the order that WritePostScriptDecodeRange assumes. Changing it here
    // would make the written range wrong.
    if (useOffsets && offsets[i] != 0) {
      WritePostScriptNumber(out, offsets[i]);
      out.Append(" add");
      written = true;
    }
    if (useScales && scales[i] != 1) {
      if (written) out.Append(" ", 1);
      WritePostScriptNumber(out, scales[i]);
      out.Append(" mul");
      written = true;
    }
    if (useCurves && curves[i] != nullptr) {
      if (written) out.Append("\n", 1);
      curves[i]->WritePostScript(out);
      written = true;
    }
    // A channel without work of its own still needs an array element; "0 pop" leaves its operand
    // unchanged.
    if (!written) out.Append("0 pop");
    out.Append("} bind\n");
  }
  if (c > 1) out.Append("] ", 2);
  out.Append("put\n");
}

void WritePostScriptEncode(QOROutputBuffer& out, const char* name, const ICCStep1DTable* const* curves,
                           const double* offsets) {
  const uint32_t c = Channels(name);
  const bool useOffsets = AnyNonZero(offsets, c), useCurves = AnyCurve(curves, c);
  if (useOffsets) WritePostScriptEncodeRange(out, name, offsets);
  if (!useOffsets && !useCurves) return;
  WriteEntryHead(out, "Encode", name);
  out.Append(" [\n");
  for (uint32_t i = 0; i < c; ++i) {
    if (i > 0 && (!useOffsets || offsets[i] == offsets[i - 1]) && (!useCurves || SameCurve(curves, i))) {
      out.Append("dup\n");
      continue;
    }
    out.Append("{", 1);
    bool written = false;
    // The reverse of decoding: the curve comes first and the offset is added to its result, as the
    // encode range expects.
    if (useCurves && curves[i] != nullptr) {
      curves[i]->WritePostScript(out);
      written = true;
    }
    if (useOffsets && offsets[i] != 0) {
      out.Append(" ", 1);
      WritePostScriptNumber(out, offsets[i]);
      out.Append(" add");
      written = true;
    }
    if (!written) out.Append("0 pop");
    out.Append("} bind\n");
  }
  out.Append("] put\n");
}

void WritePostScriptMatrix(QOROutputBuffer& out, const char* name, const double m[12]) {
  const uint32_t c = Channels(name);
  WriteEntryHead(out, "Matrix", name);
  out.Append(c > 1 ? " [\n" : " [");
  for (uint32_t j = 0; j < c; ++j) {
    for (uint32_t r = 0; r < 3; ++r) {
      if (r > 0) out.Append(" ", 1);
      // PostScript lists a matrix by input component, while m is stored by rows of four. Channel 0
      // therefore takes m[0], m[4] and m[8], and the offsets at 3, 7 and 11 are passed over.
      WritePostScriptNumber(out, m[4 * r + j]);
    }
    if (c > 1) out.Append("\n", 1);
  }
  out.Append("] put\n");
}

void WritePostScriptMatrixLMN(QOROutputBuffer& out, double x, double y, double z) {
  out.Append("dup /MatrixLMN [");
  WritePostScriptNumber(out, x);
  out.Append(" 0 0 0 ");
  WritePostScriptNumber(out, y);
  out.Append(" 0 0 0 ");
  WritePostScriptNumber(out, z);
  out.Append("] put\n");
}

void WritePostScriptTable(QOROutputBuffer& out, const ICCStepMDTable& table) {
  const CLUTParameterBlock& p = table.Parameters();
  const uint32_t n = p.inputs, m = p.outputs;
  for (uint32_t d = 0; d < n; ++d) {
    if (d > 0) out.Append(" ", 1);
    WritePostScriptInteger(out, p.gridPoints[d]);
  }
  out.Append(" [\n");
  const uint16_t* u = p.entries16;
  // One string spans the last two inputs. A 17x17x17 table with 3 outputs gives 17 strings of 867
  // bytes; a four-input table with 9 points each way gives 9 bracketed groups of 9 strings with
  // 243 bytes each. The entries are read straight through, so the first input must vary slowest.
  const uint64_t stringBytes = uint64_t(p.gridPoints[n - 2]) * p.gridPoints[n - 1] * m;
  const uint32_t groups = n == 4 ? p.gridPoints[1] : 1;
  for (uint32_t i = 0; i < p.gridPoints[0]; ++i) {
    if (n == 4) out.Append("[", 1);
    for (uint32_t g = 0; g < groups; ++g) {
      out.Append("<", 1);
      uint32_t onLine = 0;
      for (uint64_t b = 0; b < stringBytes; ++b) {
        // Breaks the line after 36 bytes, or 72 digits. PostScript ignores white space within a
        // hex string.
        if (++onLine > 36) {
          out.Append("\n", 1);
          onLine = 1;
        }
        // Rounds 16 bits to 8, since 65535 is 255 * 257: 128 gives 0, 129 gives 1, and 65535 gives
        // 255, so the two digit lookups stay in range.
        const uint32_t v = (uint32_t(*u++) + 128) / 257;
        const char hex[2] = {kHexDigits[v >> 4], kHexDigits[v & 15]};
        out.Append(hex, 2);
      }
      out.Append(">\n");
    }
    if (n == 4) out.Append("]", 1);
  }
  out.Append("]", 1);
}

// The procedure text of a curve: 257 values sampled from its entries, then the lookup that
// interpolates them.
void WriteTablePostScriptProcedure(const ICCStep1DTable& table, QOROutputBuffer& out) {
  // Expects the input below the array of values. An input of 1 or more takes entry 256 and one of
  // 0 or less takes entry 0. Others are multiplied by 256 and split: 0.3 gives 76.8, hence entry
  // 76 plus 0.8 of the step to entry 77. As the input is then below 1, the upper index stays
  // within 256.
  static constexpr const char* kLookup[] = {
      "dup 3 -1 roll 0 1 3 copy 3 -1 roll exch ge\n",
      "{pop pop pop pop pop 256 get}\n",
      "{pop 3 copy pop le {pop pop pop pop 0 get}\n",
      "{exch dup 4 -1 roll exch sub 3 1 roll sub div 256 mul dup\n",
      "floor dup 3 1 roll sub exch cvi dup 1 add 4 -1 roll exch\n",
      "get 4 -1 roll 3 -1 roll get dup 4 1 roll sub mul add}\n",
      "ifelse} ifelse\n",
  };
  const uint64_t last = uint64_t(std::max(table.LastIndex(), 0));
  out.Append("{", 1);
  for (uint32_t i = 0; i <= 256; ++i) {
    // Spreads the 257 samples over the table and takes the nearest entry. With a last index of
    // 1023, sample 128 falls on 511.5 and reads entry 512, and sample 256 reads 1023. A last index
    // of 0 repeats entry 0.
    const uint32_t index = uint32_t(double(uint64_t(i) * last) / 256 + 0.5);
    // 1048576 stands for 1.0, so entries outside 0 to 1 are cut to that interval before they are
    // written.
    const int32_t fixed = std::clamp(table.GetEntryFixed(index), 0, 1048576);
    WritePostScriptNumber(out, fixed / 1048576.0, 5);
    if (i % 10 == 9)
      out.Append("\n", 1);
    else if (i != 256)
      out.Append(" ", 1);
  }
  out.Append("}\n");
  for (const char* line : kLookup) out.Append(line);
}
