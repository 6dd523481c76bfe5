#pragma once
// Bradford chromatic adaptation between two whites.

// From the source white to the destination white (XYZ) as a 3x4 matrix; false when a cone
// response of either white is not positive.
bool MakeBradfordAdaptation(double out[12], const double source[3], const double destination[3]) noexcept;
