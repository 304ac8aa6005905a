#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The interface languages, in the order of the string table's columns.
enum class Lang { zhT, zhS, en, ja, ko, de, fr, es };

inline constexpr std::array<Lang, 8> allLangs = {Lang::zhT, Lang::zhS, Lang::en, Lang::ja,
                                                 Lang::ko,  Lang::de,  Lang::fr, Lang::es};

// The language's column in the string table.
inline constexpr size_t column(Lang lang) {
    return static_cast<size_t>(lang);
}

// The code the language menu stores and the string dump prints, e.g. "zh-Hant".
std::string_view code(Lang lang);

// The language's name written in that language, as the language menu shows it.
std::string_view nativeName(Lang lang);

// The interface language that serves a language code or identifier ("zh-Hant-TW", "de-DE", "JA"). Plain
// prefix tests on the lower-cased code, not a parse of subtags: anything unknown is English.
Lang langFrom(std::string_view code);
