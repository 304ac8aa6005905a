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
    return table().at(key)[column(lang())];
}

namespace {

// Where the first "%d" or "%@" begins; npos when there is none.
size_t placeholderAt(std::string_view text) {
    for (size_t i = text.find('%'); i != std::string_view::npos && i + 1 < text.size();
         i = text.find('%', i + 1)) {
        if (text[i + 1] == 'd' || text[i + 1] == '@') return i;
    }
    return std::string_view::npos;
}

// The first "%d" or "%@" is the one: a text with two takes its values in order, one call each.
std::string fill(std::string_view text, std::string_view value) {
    std::string out(text);
    if (const size_t i = placeholderAt(text); i != std::string_view::npos) out.replace(i, 2, value);
    return out;
}

} // namespace

std::string format(std::string_view text, int64_t number) {
    return fill(text, std::to_string(number));
}

std::string format(std::string_view text, std::string_view argument) {
    return fill(text, argument);
}

std::string format(std::string_view text, std::string_view first, std::string_view second) {
    const size_t i = placeholderAt(text);
    if (i == std::string_view::npos) return std::string(text);
    return fill(text.substr(0, i + 2), first) + fill(text.substr(i + 2), second);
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
