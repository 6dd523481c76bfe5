/*
 * Turns matrices stored row by row into the column-order floats of a shader matrix parameter,
 * dividing fixed-point entries by their unit first.
 */
#include "optimized/shader_parameter_data.h"

void WriteMatrix33(const float rows[9], float* out) noexcept {
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t r = 0; r < 3; ++r) out[c * 3 + r] = rows[r * 3 + c];
}

void WriteMatrix44(const float rows[9], float* out) noexcept {
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t r = 0; r < 4; ++r) out[c * 4 + r] = (r < 3 && c < 3) ? rows[r * 3 + c] : (r == c ? 1.0f : 0.0f);
}

void WriteFixedMatrix(const int16_t rows[9], float unit, uint32_t language, void* out) noexcept {
  float m[9];
  for (uint32_t i = 0; i < 9; ++i) m[i] = static_cast<float>(rows[i]) / unit;
  float columns[16];
  if (language == kQORShaderHLSL)
    WriteMatrix44(m, columns);
  else
    WriteMatrix33(m, columns);
  // Copies 36 or 64 bytes to match the branch taken above, so the unset tail after nine floats is
  // not read.
  std::memcpy(out, columns, MatrixBytesOf(language));
}
