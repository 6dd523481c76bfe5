#pragma once
// White points along the black-body locus.

#include <cstdint>

// One row of the locus table: temperature in kelvin and CIE 1931 x, y.
struct ColorTemperatureRow {
  double kelvin, x, y;
};
// The 31 rows from 1515 K to 100000 K, rising (src/generated/color_temperature_table.cpp).
extern const ColorTemperatureRow kColorTemperatureTable[31];

// XYZ with Y = 1 of the black body at the temperature: 1515 K and below give the first row,
// temperatures above 65535 K are taken as 65535 K, others are interpolated in x and y.
void ChromaticityFromColorTemperature(double kelvin, double& X, double& Y, double& Z) noexcept;
