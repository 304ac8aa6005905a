#include "strings/l.h"

#include "strings/preferred_languages.h"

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

// Every text holds at most one placeholder, so the first "%d" or "%@" is the one.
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

} // namespace L
