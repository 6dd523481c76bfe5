/*
 * Finds the two table rows around a temperature, interpolates x and y linearly between them and
 * scales the result to Y = 1.
 */
#include "synthesis/color_temperature.h"

#include <algorithm>
#include <iterator>

void ChromaticityFromColorTemperature(double kelvin, double& X, double& Y, double& Z) noexcept {
  const ColorTemperatureRow* rows = kColorTemperatureTable;
  double x = rows[0].x, y = rows[0].y;
  // A NaN fails this comparison and gets the first row.
  if (kelvin > rows[0].kelvin) {
    const double t = std::min(kelvin, 65535.0);
    size_t i = 1;
    while (i + 1 < std::size(kColorTemperatureTable) && rows[i].kelvin < t) ++i;
    const double f = (t - rows[i - 1].kelvin) / (rows[i].kelvin - rows[i - 1].kelvin);
    x = rows[i - 1].x + f * (rows[i].x - rows[i - 1].x);
    y = rows[i - 1].y + f * (rows[i].y - rows[i - 1].y);
  }
  X = x / y;
  Y = 1.0;
  Z = (1 - x - y) / y;
}
