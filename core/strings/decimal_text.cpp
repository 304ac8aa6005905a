/*
 * Reads a number in two passes. scanLiteral() accepts or rejects the whole text and estimates its
 * size; std::from_chars then converts it. The estimate matters only when the conversion reports a
 * value out of range, which does not say whether it was too large or too small.
 */
#include "strings/decimal_text.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the grammar and returns the decimal exponent of the leading significant digit, so that an
// out-of-range value can be told apart as overflow or underflow.
std::optional<long> scanLiteral(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Zeros before the first significant digit are counted apart, on both sides of the point, as
    // they add nothing to the size.
    size_t intDigits = 0, leadingZeros = 0, fracDigits = 0, fracLeadingZeros = 0;
    bool significantSeen = false;
    while (i < s.size() && isDigit(s[i])) {
        if (!significantSeen && s[i] == '0')
            ++leadingZeros;
        else
            significantSeen = true;
        ++intDigits;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            if (!significantSeen && s[i] == '0')
                ++fracLeadingZeros;
            else
                significantSeen = true;
            ++fracDigits;
            ++i;
        }
    }
    // At least one digit on either side: "5." and ".5" pass, while "", "+" and "." do not.
    if (intDigits + fracDigits == 0) return std::nullopt;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i == s.size() || !isDigit(s[i])) return std::nullopt;
        // Stops growing at six digits, so a long exponent cannot overflow, yet the remaining
        // digits are still consumed and checked.
        for (; i < s.size() && isDigit(s[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        if (negative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;
    const long integerPart = static_cast<long>(intDigits - leadingZeros);
    // "12.5e3" gives 3 + 2 = 5 and "0.00123" gives -2. That is one above the true exponent, which
    // does no harm as only the sign is used, for values far from 1.
    return exponent + (integerPart > 0 ? integerPart : -static_cast<long>(fracLeadingZeros));
}

} // namespace

std::optional<double> parseDecimal(std::string_view text) {
    const auto magnitude = scanLiteral(text);
    if (!magnitude) return std::nullopt;
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view body = text;
    // from_chars takes no leading plus, so the sign is removed here and a minus is applied at the
    // end. "+-5" cannot slip through, because the scan has already refused a second sign.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // from_chars leaves the value untouched in this case. "1e999" has magnitude 1000 and becomes
    // infinity; "1e-999" has -998 and becomes 0.
    if (error == std::errc::result_out_of_range)
        value = *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return negative ? -value : value;
}
