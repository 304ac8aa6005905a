#pragma once

#include <string>

// The shortest decimal text that reads back to exactly the same double, always with a fractional part
// ("213.0", "187.5", "48000.0"), never in exponent form. Non-finite values read "nan", "inf" and "-inf".
std::string shortestDecimal(double value);
