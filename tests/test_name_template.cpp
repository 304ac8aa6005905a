/*
 * Checks how a naming template turns a song's fields into folders and a file name, and which
 * templates it refuses. Both suites build a NameTemplate from text and ask problem() first: a
 * template without a problem goes on to path(), a refused one is compared by kind and detail. The
 * cases are tables, so a further rule is a further row. The rows of the first table use the
 * constant song or a variant of it made by with().
 */
#include "audio/name_template.h"
#include "support/repeat.h"

#include <gtest/gtest.h>

namespace {

using AudioIO::NamePath;
using AudioIO::NameTemplate;
using Kind = AudioIO::NameTemplateProblem::Kind;

// The one-digit track lets the padding rows show their zeros, and the album's comma and ampersand
// have to come through unchanged.
const AudioIO::NameFields song{.track = 3,
                               .title = "Blue Monday",
                               .artist = "New Order",
                               .album = "Power, Corruption & Lies",
                               .date = "2026-12-17",
                               .time = "0915"};

struct PathCase {
    std::string text;
    AudioIO::NameFields fields;
    // Folders from the outermost in, then the name: {{}, "Blue Monday"} is a name in no folder.
    NamePath path;
};

class NameTemplatePath : public testing::TestWithParam<PathCase> {};

TEST_P(NameTemplatePath, PutsTheSongWhereTheTemplateSays) {
    const NameTemplate nameTemplate(GetParam().text);
    // ASSERT ends the test here, so path() is not asked of a template that was refused.
    ASSERT_FALSE(nameTemplate.problem()) << GetParam().text;
    EXPECT_EQ(nameTemplate.path(GetParam().fields), GetParam().path) << GetParam().text;
}

// The album is emptied unless given, so with("A") also stands for a song without an album; track,
// title, date and time stay those of song.
AudioIO::NameFields with(std::string artist, std::string album = "") {
    AudioIO::NameFields fields = song;
    fields.artist = std::move(artist);
    fields.album = std::move(album);
    return fields;
}

// With artist ".." and album "../..", the artist is nothing but leading dots, so its folder drops
// out; the album's slash turns into a dash and only the dots before it go, which leaves "-..". In
// the last row 100 characters of three bytes each make 300 bytes, and 85 of them are exactly 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTemplatePath,
    testing::Values(
        // The naming before templates: the title alone.
        PathCase{std::string(NameTemplate::standard), song, {{}, "Blue Monday"}},
        PathCase{"{track} {title} {artist} {album} {date} {time}",
                 song,
                 {{}, "3 Blue Monday New Order Power, Corruption & Lies 2026-12-17 0915"}},
        // Zeros pad numbers only, and never cut one.
        PathCase{"{track:02} {title}", song, {{}, "03 Blue Monday"}},
        PathCase{"{track:3}-{title:05}", song, {{}, "003-Blue Monday"}},
        PathCase{"{track:1}", song, {{}, "3"}},
        // A fallback stands for an empty field only.
        PathCase{"{artist|Unknown} - {title}", song, {{}, "New Order - Blue Monday"}},
        PathCase{"{artist|Unknown} - {title}", with(""), {{}, "Unknown - Blue Monday"}},
        PathCase{"{artist|Unknown} - {title}", with(" . "), {{}, "Unknown - Blue Monday"}},
        // An optional group vanishes with an empty field; a fallback fills it.
        PathCase{"[{artist} - ]{title}", song, {{}, "New Order - Blue Monday"}},
        PathCase{"[{artist} - ]{title}", with(""), {{}, "Blue Monday"}},
        PathCase{"[{artist|Various} - ]{title}", with(""), {{}, "Various - Blue Monday"}},
        PathCase{"[{artist} [({album}) ]- ]{title}", with("A"), {{}, "A - Blue Monday"}},
        PathCase{"[{artist} [({album}) ]- ]{title}", with("A", "B"), {{}, "A (B) - Blue Monday"}},
        // Each / of the template makes a folder, an empty one is left out.
        PathCase{"{artist}/{album}/{track:02} {title}",
                 song,
                 {{"New Order", "Power, Corruption & Lies"}, "03 Blue Monday"}},
        PathCase{"{artist}/{album}/{title}", with("", ""), {{}, "Blue Monday"}},
        PathCase{"[{artist}/]{title}", with(""), {{}, "Blue Monday"}},
        PathCase{"{artist|Unknown}/{title}", with(""), {{"Unknown"}, "Blue Monday"}},
        // A / inside a field never makes a folder, nor a fallback's; no field leads out of the folder.
        PathCase{"{artist}/{title}", with("AC/DC"), {{"AC-DC"}, "Blue Monday"}},
        PathCase{"{artist|a/b}/{title}", with(""), {{"a-b"}, "Blue Monday"}},
        PathCase{"{artist}/{album}/{title}", with("..", "../.."), {{"-.."}, "Blue Monday"}},
        PathCase{"{artist} {title}", with("../../etc"), {{}, "-..-etc Blue Monday"}},
        // Leading dots and spaces leave every folder and the name, which is "Song" when nothing is left.
        PathCase{".{artist}/ {title}", with(".x"), {{"x"}, "Blue Monday"}},
        PathCase{"[{artist}]", with(""), {{}, "Song"}},
        // A folder fits the file system's 255 bytes, cut between whole characters.
        PathCase{"{artist}/{title}", with(repeat("東", 100)), {{repeat("東", 85)}, "Blue Monday"}}));

struct ProblemCase {
    std::string text;
    Kind kind;
    // For unknownField the field as typed, braces included; empty for the other kinds in the
    // table.
    std::string detail;
};

class NameTemplateProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(NameTemplateProblems, RefusesTheTemplateAndSaysWhy) {
    const NameTemplate nameTemplate(GetParam().text);
    // The lines below dereference the problem, so a template that was accepted must end the test
    // here.
    ASSERT_TRUE(nameTemplate.problem()) << GetParam().text;
    EXPECT_EQ(nameTemplate.problem()->kind, GetParam().kind) << GetParam().text;
    EXPECT_EQ(nameTemplate.problem()->detail, GetParam().detail) << GetParam().text;
}

// These templates are refused for their own text, whatever the song holds: an empty field merely
// drops its folder, but "{artist}/" has no name after the slash and is a problem. A missing brace
// and a stray one share a kind, as do brackets, and ".." is found inside a group too.
INSTANTIATE_TEST_SUITE_P(Cases, NameTemplateProblems,
                         testing::Values(ProblemCase{"{genre} {title}", Kind::unknownField, "{genre}"},
                                         ProblemCase{"{Title}", Kind::unknownField, "{Title}"},
                                         ProblemCase{"{track:two}", Kind::unknownField, "{track:two}"},
                                         ProblemCase{"{}", Kind::unknownField, "{}"},
                                         ProblemCase{"{title", Kind::unclosedField, ""},
                                         ProblemCase{"title}", Kind::unclosedField, ""},
                                         ProblemCase{"[{artist} - {title}", Kind::unclosedGroup, ""},
                                         ProblemCase{"{artist}] {title}", Kind::unclosedGroup, ""},
                                         ProblemCase{"/{title}", Kind::absolute, ""},
                                         ProblemCase{"{artist}//{title}", Kind::emptyFolder, ""},
                                         ProblemCase{"{artist}/", Kind::emptyFolder, ""},
                                         ProblemCase{"../{title}", Kind::parentFolder, ""},
                                         ProblemCase{"{artist}/[..]/{title}", Kind::parentFolder, ""},
                                         ProblemCase{"./{title}", Kind::parentFolder, ""}));

} // namespace
