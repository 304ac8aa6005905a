#pragma once

#include <optional>
#include <string_view>

// Reads a number the way every option value and the title-marks file write it: the whole text is a
// decimal floating-point literal (optional sign, digits, optional fraction, optional exponent). Spaces,
// trailing characters, hexadecimal, "inf" and "nan" make it no number. Independent of the C locale, which
// Qt sets from the environment.
std::optional<double> parseDecimal(std::string_view text);
