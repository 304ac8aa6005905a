/*
 * Maps each interface language to its code and native name, and language identifiers back to a
 * language. The two lookups index one table by the enum's value, while langFrom tests prefixes and
 * does not consult the table.
 */
#include "strings/lang.h"

#include <algorithm>
#include <string>

namespace {

struct LangNames {
    std::string_view code;
    std::string_view nativeName;
};

// Rows must stay in enum order, since column() is the index. A missing row would still compile and
// leave empty views at the end.
constexpr std::array<LangNames, allLangs.size()> names = {{
    {"zh-Hant", "繁體中文"},
    {"zh-Hans", "简体中文"},
    {"en", "English"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"es", "Español"},
}};

} // namespace

std::string_view code(Lang lang) {
    return names[column(lang)].code;
}

std::string_view nativeName(Lang lang) {
    return names[column(lang)].nativeName;
}

Lang langFrom(std::string_view code) {
    std::string lower(code);
    // ASCII only: language codes are ASCII, and the C library's tolower would follow the process locale.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string_view text(lower);

    if (text.starts_with("zh")) {
        // Script or region decides: "zh-SG" and bare "zh" give Simplified, while "zh-HK" passes
        // none of these tests and gives Traditional.
        const bool simplified = text.find("hans") != std::string_view::npos || text.ends_with("-cn") ||
                                text.ends_with("-sg") || text == "zh";
        return simplified ? Lang::zhS : Lang::zhT;
    }
    constexpr std::array<std::pair<std::string_view, Lang>, 5> prefixes = {{
        {"ja", Lang::ja},
        {"ko", Lang::ko},
        {"de", Lang::de},
        {"fr", Lang::fr},
        {"es", Lang::es},
    }};
    for (const auto& [prefix, lang] : prefixes) {
        if (text.starts_with(prefix)) return lang;
    }
    return Lang::en;
}
