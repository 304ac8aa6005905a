/*
 * Compares the program's text table with a checked-in dump, then checks rules that its texts must
 * keep and how a language is chosen from a code or from the locale variables. The two dump tests
 * both compare with expectedDump(), so a deliberate change to a text has to go into the expected
 * file too. Tests that depend on the environment share the LocaleEnvironment fixture, which clears
 * the four variables and the forced language before each test and restores the variables
 * afterwards. The last test pins down how arguments are put into %d and %@ and when the plural
 * text is used.
 */
#include "strings/l.h"
#include "strings/preferred_languages.h"
#include "support/run_program.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

// The expected table, one "code<TAB>key<TAB>text" line per key and language in dump order, made once
// from the product's text list and checked in: a changed character anywhere shows up here.
std::string expectedDump() {
    // A file that cannot be opened gives an empty string rather than an error; the line count
    // asserted in the first table test then fails.
    std::ifstream in(EXPECTED_STRINGS, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string dumpOfTable() {
    std::string out;
    for (const K key : allKeys) {
        // at() throws for a key that has no entry, so a forgotten key ends the test instead of
        // giving an empty line.
        const auto& texts = L::table().at(key);
        for (const Lang lang : allLangs) {
            out.append(code(lang)).append("\t").append(valueName(key)).append("\t");
            out.append(texts.at(column(lang))).append("\n");
        }
    }
    return out;
}

TEST(StringTable, EveryTextIsExactlyAsExpected) {
    const std::string expected = expectedDump();
    // 103 keys in 8 languages make 824 lines. A new key changes this count, keyCount below and the
    // expected file together.
    ASSERT_EQ(linesOf(expected).size(), 103u * 8u);
    EXPECT_EQ(L::table().size(), keyCount);
    EXPECT_EQ(keyCount, 103u);
    const auto want = linesOf(expected);
    const auto have = linesOf(dumpOfTable());
    // This has to stop the test, since the loop below reads have[i] for every line of want and
    // would run past a shorter dump.
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(have[i], want[i]) << "line " << i + 1;
}

TEST(StringTable, DumpModePrintsTheWholeTableInKeyThenLanguageOrder) {
    // Japanese is forced only to show that it makes no difference: the dump still has to hold
    // every language in the same order.
    const auto result = runTidemark({"--lang", "ja", "--dump-strings"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expectedDump());
    EXPECT_EQ(result.err, "");
}

// Collects each '%' with the character after it, in text order. A plain percent sign counts too:
// "50% of %d" gives "% " and "%d", so a text that is to hold no placeholder cannot hold a percent
// sign either.
std::vector<std::string> holes(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1))
        out.push_back(text.substr(i, 2));
    return out;
}

TEST(StringTable, KeepsItsInvariants) {
    // Keys left out of this map must have no placeholder in any language. The lists are compared
    // in order, so a translation cannot put the %@ of dropoutsMany before its %d.
    const std::map<K, std::vector<std::string>> placeholders = {
        {K::cantStart, {"%@"}},
        {K::exportFailed, {"%@"}},
        {K::itemName, {"%d"}},
        {K::countOne, {"%d"}},
        {K::countMany, {"%d"}},
        {K::exportOne, {"%d"}},
        {K::exportMany, {"%d"}},
        {K::exportedOne, {"%d"}},
        {K::exportedMany, {"%d"}},
        {K::foundOne, {"%d"}},
        {K::foundMany, {"%d"}},
        {K::lastTake, {"%@"}},
        {K::dropoutsOne, {"%d", "%@"}},
        {K::dropoutsMany, {"%d", "%@"}},
        {K::dropoutsSoFarOne, {"%d"}},
        {K::dropoutsSoFarMany, {"%d"}},
        // The disk's time left takes hours and minutes, in that order in every language.
        {K::diskHours, {"%d", "%d"}},
        {K::diskMinutes, {"%d"}},
        {K::exportNoRoom, {"%d"}},
        {K::tooShort, {"%d"}},
        {K::nowPlaying, {"%@"}},
        // A title and its artist, in that order in every language.
        {K::titleByArtist, {"%@", "%@"}},
        {K::songsSoFarOne, {"%d"}},
        {K::songsSoFarMany, {"%d"}},
        {K::namesUnknownField, {"%@"}},
        {K::shortcutKey, {"%@"}}};
    const std::set<K> namesTheProduct = {K::about, K::quit, K::savedIn, K::usage};
    for (const K key : allKeys) {
        const auto& texts = L::table().at(key);
        ASSERT_EQ(texts.size(), 8u) << valueName(key);
        const auto wanted = placeholders.contains(key) ? placeholders.at(key) : std::vector<std::string>{};
        for (const std::string& text : texts) {
            EXPECT_FALSE(text.empty()) << valueName(key);
            EXPECT_EQ(holes(text), wanted) << valueName(key) << ": " << text;
            // A tab or line break inside a text would also break the dump, which separates its
            // columns and lines with them.
            EXPECT_EQ(text.find_first_of("\n\r\t\"\\"), std::string::npos) << valueName(key) << ": " << text;
            EXPECT_NE(text.front(), ' ') << valueName(key);
            EXPECT_NE(text.back(), ' ') << valueName(key);
            if (namesTheProduct.contains(key)) {
                EXPECT_NE(text.find("Tidemark"), std::string::npos) << text;
            }
        }
    }
}

// The window runs on Linux: no text it shows names the Mac, its Finder, Dock or System Settings, nor asks
// for a recording permission that PipeWire never asks for. The permission text itself is only printed by
// --infoplist-strings, which gives it as the Mac's table has it.
TEST(StringTable, NoTextTheWindowShowsNamesTheMac) {
    // Words are found as plain, case-sensitive parts of a text, so "allow" also rejects "allowed",
    // and a longer word that merely contains an entry fails as well.
    const std::vector<std::string> macWords = {
        "Mac",      "Finder",      "Dock",     "System Settings", "Systemeinstellungen",
        "Réglages", "Ajustes del", "系統設定", "系统设置",        "システム設定",
        "許可",     "허용",        "erlauben", "autorisez",       "permite",
        "allow",    "允許",        "允许",     "しまう"};
    for (const K key : allKeys) {
        if (key == K::usage) continue;
        for (const std::string& text : L::table().at(key))
            for (const std::string& word : macWords)
                EXPECT_EQ(text.find(word), std::string::npos) << valueName(key) << ": " << text;
    }
}

// Samples names from across the list and fixes both ends: a key added before tagline or after
// shortcutLastTake has to be entered here.
TEST(Keys, RawValuesAreTheCaseNamesInDeclarationOrder) {
    EXPECT_EQ(valueName(K::tagline), "tagline");
    EXPECT_EQ(valueName(K::waitLong), "waitLong");
    EXPECT_EQ(valueName(K::followSystem), "followSystem");
    EXPECT_EQ(allKeys.front(), K::tagline);
    EXPECT_EQ(valueName(K::openLastTake), "openLastTake");
    EXPECT_EQ(valueName(K::openBusy), "openBusy");
    EXPECT_EQ(valueName(K::dropoutsSoFarMany), "dropoutsSoFarMany");
    EXPECT_EQ(valueName(K::tooShort), "tooShort");
    EXPECT_EQ(valueName(K::settings), "settings");
    EXPECT_EQ(valueName(K::close), "close");
    EXPECT_EQ(valueName(K::noOtherApp), "noOtherApp");
    EXPECT_EQ(valueName(K::nowPlaying), "nowPlaying");
    EXPECT_EQ(valueName(K::songsSoFarMany), "songsSoFarMany");
    EXPECT_EQ(valueName(K::fileNames), "fileNames");
    EXPECT_EQ(valueName(K::shortcutAction), "shortcutAction");
    EXPECT_EQ(allKeys.back(), K::shortcutLastTake);
}

TEST(Langs, CodesAndNativeNamesInRawValueOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"zh-Hant", "繁體中文"}, {"zh-Hans", "简体中文"}, {"en", "English"},  {"ja", "日本語"},
        {"ko", "한국어"},        {"de", "Deutsch"},       {"fr", "Français"}, {"es", "Español"}};
    for (size_t i = 0; i < allLangs.size(); ++i) {
        // The column is the language's index into each key's texts, so reordering the languages
        // without moving the texts would show the wrong language.
        EXPECT_EQ(column(allLangs[i]), i);
        EXPECT_EQ(code(allLangs[i]), expected[i].first);
        EXPECT_EQ(nativeName(allLangs[i]), expected[i].second);
    }
}

struct FromCase {
    const char* code;
    Lang lang;
};

class LangFrom : public testing::TestWithParam<FromCase> {};

TEST_P(LangFrom, PicksTheTableThatServesTheCode) {
    EXPECT_EQ(langFrom(GetParam().code), GetParam().lang);
}

// The later rows fix the edges: case is ignored, a language without a table gets English, as does
// an empty code, and bare "zh" gets the simplified table. In "zh-Hant-CN" the region outweighs the
// script, and "deu" is served by its first two letters.
INSTANTIATE_TEST_SUITE_P(
    Codes, LangFrom,
    testing::Values(FromCase{"zh-Hant-TW", Lang::zhT}, FromCase{"zh-TW", Lang::zhT},
                    FromCase{"zh-HK", Lang::zhT}, FromCase{"zh-Hans-CN", Lang::zhS},
                    FromCase{"zh-CN", Lang::zhS}, FromCase{"en-US", Lang::en}, FromCase{"ja-JP", Lang::ja},
                    FromCase{"ko-KR", Lang::ko}, FromCase{"de-DE", Lang::de}, FromCase{"fr-FR", Lang::fr},
                    FromCase{"es-MX", Lang::es}, FromCase{"it-IT", Lang::en}, FromCase{"pt-BR", Lang::en},
                    FromCase{"zh", Lang::zhS}, FromCase{"ZH-SG", Lang::zhS}, FromCase{"zh-Hans", Lang::zhS},
                    FromCase{"zh-Hant", Lang::zhT}, FromCase{"zh-MO", Lang::zhT},
                    FromCase{"zh-Hant-CN", Lang::zhS}, FromCase{"", Lang::en}, FromCase{"en-GB", Lang::en},
                    FromCase{"JA", Lang::ja}, FromCase{"deu", Lang::de}, FromCase{"zhx", Lang::zhT}));

// The process environment, changed for one test and put back afterwards.
class LocaleEnvironment : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : names) {
            // Only variables that were set are saved, so that one that was missing is missing
            // again after the test. The value is copied before unsetenv(), which may invalidate
            // the pointer from getenv().
            if (const char* value = std::getenv(name)) saved_[name] = value;
            unsetenv(name);
        }
        L::forced.reset();
    }
    void TearDown() override {
        // Everything is cleared first, because a variable that the test set but that was not there
        // before has no saved value to overwrite it.
        for (const char* name : names) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        L::forced.reset();
    }
    // A test may set only these variables; another one would stay set for the tests that follow.
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  private:
    std::map<std::string, std::string> saved_;
};

TEST_F(LocaleEnvironment, PreferredLanguagesComeFromTheLocaleVariablesInOrder) {
    // Each row gives the variables and the list expected from them. LANGUAGE leads, then LC_ALL,
    // LC_MESSAGES and LANG, and all of them contribute rather than only the first. The encoding
    // after '.' and the modifier after '@' are dropped, "C" and "POSIX" become "en", and empty
    // variables or empty entries between colons add nothing.
    const struct {
        std::map<std::string, std::string> variables;
        std::vector<std::string> languages;
    } cases[] = {
        {{}, {}},
        {{{"LANG", "zh_TW.UTF-8"}}, {"zh-TW"}},
        {{{"LANG", "C"}}, {"en"}},
        {{{"LANG", "C.UTF-8"}}, {"en"}},
        {{{"LANG", "POSIX"}}, {"en"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}, {"LC_ALL", "ja_JP"}},
         {"ja-JP", "fr-FR", "de-DE"}},
        {{{"LANGUAGE", "ko:zh_CN:"}, {"LANG", "es_MX.UTF-8"}}, {"ko", "zh-CN", "es-MX"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "sr_RS@latin"}}, {"sr-RS"}},
    };
    for (const auto& c : cases) {
        // The rows share one environment: without this, LC_ALL=ja_JP from the fifth row would put
        // "ja-JP" into the result of the sixth.
        for (const char* name : names) unsetenv(name);
        for (const auto& [name, value] : c.variables) setenv(name.c_str(), value.c_str(), 1);
        EXPECT_EQ(preferredLanguages(), c.languages) << testing::PrintToString(c.variables);
    }
}

TEST_F(LocaleEnvironment, ForcedCodeWinsAndClearingItReturnsToTheSystem) {
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(L::lang(), Lang::ja);
    EXPECT_EQ(L::s(K::stop), "停止");
    // LANG still says Japanese here, so German can only come from the forced code.
    L::forced = "de";
    EXPECT_EQ(L::s(K::stop), "Stopp");
    L::forced.reset();
    EXPECT_EQ(L::s(K::stop), "停止");
    setenv("LANGUAGE", "fr_FR", 1);
    EXPECT_EQ(L::s(K::stop), "Arrêter"); // the system's change shows at the next lookup
}

// The fixture has cleared all four variables, so the list of preferred languages is empty and the
// fallback decides.
TEST_F(LocaleEnvironment, NoLanguageAtAllIsEnglish) {
    EXPECT_EQ(L::lang(), Lang::en);
    EXPECT_EQ(L::s(K::record), "Record");
}

TEST_F(LocaleEnvironment, CallersFormatPlaceholdersAndCounts) {
    L::forced = "en";
    EXPECT_EQ(L::format(L::s(K::itemName), 3), "Recording 3");
    EXPECT_EQ(L::format(L::s(K::cantStart), "abc"), "Could not start recording (abc)");
    EXPECT_EQ(L::format(L::s(K::exportFailed), "file(-13)"), "Export failed (file(-13))");
    // Only exactly 1 takes the first key's text; 0, 12 and even -1 take the second's.
    EXPECT_EQ(L::counted(K::exportOne, K::exportMany, 0), "Export 0 recordings");
    EXPECT_EQ(L::counted(K::exportOne, K::exportMany, 1), "Export 1 recording");
    EXPECT_EQ(L::counted(K::countOne, K::countMany, 12), "12 recordings");
    EXPECT_EQ(L::counted(K::exportedOne, K::exportedMany, -1), "-1 recordings exported");
    L::forced = "ja";
    EXPECT_EQ(L::format(L::s(K::itemName), 3), "録音 3");
    L::forced = "zh-Hans";
    EXPECT_EQ(L::format(L::s(K::cantStart), "abc"), "无法开始录音（abc）");
    // The argument is taken as it is, even when it looks like a placeholder itself.
    EXPECT_EQ(L::format("a %@ b", "%d%@"), "a %d%@ b");
    EXPECT_EQ(L::format("no placeholder", 5), "no placeholder");
    // Two strings go into the text's own two placeholders, whatever the first holds.
    L::forced = "en";
    // The first argument holds a placeholder of its own. Searching again from the start of the
    // text would give "Song Band — %@".
    EXPECT_EQ(L::format(L::s(K::titleByArtist), "Song %@", "Band"), "Song %@ — Band");
    // With two strings, %d is filled like %@; the lines below show that arguments without a
    // placeholder left are dropped.
    EXPECT_EQ(L::format("%@ and %d", "a", "b"), "a and b");
    EXPECT_EQ(L::format("only %@", "a", "b"), "only a");
    EXPECT_EQ(L::format("none", "a", "b"), "none");
    EXPECT_EQ(L::counted(K::songsSoFarOne, K::songsSoFarMany, 1), "1 song so far");
    EXPECT_EQ(L::counted(K::songsSoFarOne, K::songsSoFarMany, 3), "3 songs so far");
}

} // namespace
