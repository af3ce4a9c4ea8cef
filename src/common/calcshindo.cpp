#include "common/calcshindo.h"

#include <cmath>

float CalcShindo(int depth, int distance, float mag)
{
    const double m = mag;
    const double a = 0.58 * m + 0.0038 * depth - 1.29
                     - std::log10(distance + 0.0028 * std::pow(10.0, 0.5 * m)) - 0.002 * distance;
    // Velocity and intensity are kept in single precision at each step.
    const float p = float(std::pow(10.0, a));
    const float v = float(1.31 * p);
    const float i = float(2.68 + 1.72 * std::log10(double(v)));
    return float(i + 0.1);
}
