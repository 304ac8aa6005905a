/*
 * Checks the string table as a whole, then the choice of language and the cleaning of file names.
 * The first two checks walk every key and every entry, and name the first offender in the detail;
 * the language check lists each code that went wrong. Nothing here depends on the language
 * currently set.
 */
#include "audio/audio_io.h"
#include "selftest/checks.h"
#include "selftest/self_test.h"
#include "strings/l.h"

#include <algorithm>

namespace SelfTest {

namespace {

// The conversion letters of a text's placeholders, in order.
std::string holes(const std::string& text) {
    // "%d of %@" gives "d@". A doubled percent sign is no escape: "%%d" still counts as a "d",
    // just as the placeholder search behind L::format() finds it.
    std::string letters;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && (text[i + 1] == 'd' || text[i + 1] == '@')) letters.push_back(text[i + 1]);
    return letters;
}

// True for an empty text as well, so an empty translation counts as missing.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace

void checkStrings() {
    const L::Table& table = L::table();

    std::string missing;
    for (const K key : allKeys) {
        const auto entry = table.find(key);
        // The test against end() must come first, as the entry is read right after it. A text too
        // few or too many fails like a blank one.
        const bool complete = entry != table.end() && entry->second.size() == allLangs.size() &&
                              std::none_of(entry->second.begin(), entry->second.end(), blank);
        if (!complete && missing.empty()) missing = valueName(key);
    }
    // With every key found, an equal size also proves that the table holds no further entries.
    check(formatted("strings: every text exists in all %zu languages (%zu texts)", allLangs.size(), keyCount),
          missing.empty() && table.size() == keyCount, missing);

    std::string mismatched;
    for (const auto& [key, texts] : table) {
        // The order counts, not just the number: L::format() fills placeholders from left to
        // right, so "%@ %d" against "%d %@" would put values in the wrong places.
        const auto first = holes(texts.front());
        const bool same = std::all_of(texts.begin(), texts.end(),
                                      [&first](const std::string& text) { return holes(text) == first; });
        if (!same && mismatched.empty()) mismatched = valueName(key);
    }
    check("strings: placeholders match across languages", mismatched.empty(), mismatched);

    // Chinese is told apart by script or, without one, by region; es-MX shows that other regions
    // do not matter, and it-IT and pt-BR that a language without a table falls back to English.
    const std::pair<const char*, Lang> systems[] = {
        {"zh-Hant-TW", Lang::zhT}, {"zh-TW", Lang::zhT}, {"zh-HK", Lang::zhT}, {"zh-Hans-CN", Lang::zhS},
        {"zh-CN", Lang::zhS},      {"en-US", Lang::en},  {"ja-JP", Lang::ja},  {"ko-KR", Lang::ko},
        {"de-DE", Lang::de},       {"fr-FR", Lang::fr},  {"es-MX", Lang::es},  {"it-IT", Lang::en},
        {"pt-BR", Lang::en}};
    std::string wrong;
    for (const auto& [code, lang] : systems) {
        if (langFrom(code) == lang) continue;
        if (!wrong.empty()) wrong += ',';
        wrong += code;
    }
    check("strings: system language picks the right table", wrong.empty(), wrong);

    check("safe file names", AudioIO::safeName("a/b:c") == "a-b-c" && AudioIO::safeName("  ") == "Song");
}

} // namespace SelfTest
