#include "strings/l.h"

#include "strings/preferred_languages.h"

#include <cmath>

namespace L {

Lang lang() {
    if (forced) return langFrom(*forced);
    const std::vector<std::string> preferred = preferredLanguages();
    return langFrom(preferred.empty() ? "en" : preferred.front());
}

const std::string& s(K key) {
    return table().at(key)[static_cast<size_t>(rawValue(lang()))];
}

namespace {

// The first "%d" or "%@" is the one: a text with two takes its values in order, one call each.
std::string fill(std::string_view text, std::string_view value) {
    std::string out(text);
    for (size_t i = out.find('%'); i != std::string::npos && i + 1 < out.size(); i = out.find('%', i + 1)) {
        if (out[i + 1] == 'd' || out[i + 1] == '@') return out.replace(i, 2, value);
    }
    return out;
}

} // namespace

std::string format(std::string_view text, int64_t number) {
    return fill(text, std::to_string(number));
}

std::string format(std::string_view text, std::string_view argument) {
    return fill(text, argument);
}

std::string counted(K one, K many, int64_t count) {
    return format(s(count == 1 ? one : many), count);
}

std::string timeLeft(std::string_view hoursText, std::string_view minutesText, double seconds) {
    // Rounded down, so that the time shown is always there; nonsense shows as none.
    const int64_t minutes =
        std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(std::floor(seconds / 60)) : 0;
    if (minutes < 60) return format(minutesText, minutes);
    return format(format(hoursText, minutes / 60), minutes % 60);
}

} // namespace L
