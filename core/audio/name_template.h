#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AudioIO {

// What a song's file name can be made of.
struct NameFields {
    int track = 0; // from 1
    std::string title;
    std::string artist{}; // empty: unknown
    std::string album{};  // empty: unknown
    std::string date{};   // the day of the recording, YYYY-MM-DD
    std::string time{};   // the minute the recording ended, HHmm
};

// Where a song goes below the export folder: the folders, outermost first, and the file's name without
// its extension. Every piece is a safe name; the name is not yet cut to the room its folder leaves.
struct NamePath {
    std::vector<std::string> folders{};
    std::string name;
    bool operator==(const NamePath&) const = default;
};

// Why a typed template names no file.
struct NameTemplateProblem {
    enum class Kind {
        unknownField,  // {genre}; `detail` holds the field's name
        unclosedField, // a { without its }, or a } without its {
        unclosedGroup, // a [ without its ], or a ] without its [
        absolute,      // it starts with /
        emptyFolder,   // // or a / at the end
        parentFolder,  // a folder named .. or .
    };
    Kind kind;
    std::string detail{};
    bool operator==(const NameTemplateProblem&) const = default;
};

// What is wrong with a template, in the interface language.
std::string describe(const NameTemplateProblem& problem);

// A file name a person types: {track} {title} {artist} {album} {date} {time} stand for the song's own;
// {track:02} pads a number with zeros to two digits; {artist|Unknown} says what stands for an empty field;
// [ ] holds text that vanishes with it when a field inside is empty ("[{artist} - ]{title}"); each / makes
// a folder. Every field is made a safe name before it is put in, so only the template's own / makes a
// folder, and no folder can lead out of the export folder.
class NameTemplate {
  public:
    // The naming the program had before names could be typed: the song's title.
    static constexpr std::string_view standard = "{title}";

    explicit NameTemplate(std::string_view text);

    const std::optional<NameTemplateProblem>& problem() const { return problem_; }
    // Where `fields` put a song; a folder that comes out empty is left out, a name that comes out empty is
    // "Song". Only for a template without a problem.
    NamePath path(const NameFields& fields) const;

  private:
    enum class Field { track, title, artist, album, date, time };
    struct Piece {
        enum class Kind { text, folder, field, group };
        Kind kind = Kind::text;
        std::string text{};                  // the text of a text piece
        Field field = Field::title;          //
        size_t width = 0;                    // zeros pad a number to this many digits
        std::optional<std::string> orElse{}; // what stands for an empty field
        std::vector<Piece> inside{};         // a group's pieces
    };

    static void render(const std::vector<Piece>& pieces, const NameFields& fields, std::string& out,
                       bool& fieldEmpty);

    std::vector<Piece> pieces_;
    std::optional<NameTemplateProblem> problem_;
};

} // namespace AudioIO
