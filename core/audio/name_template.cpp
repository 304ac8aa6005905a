/*
 * Parses a typed naming pattern into a tree of pieces once, then fills that tree with a song's
 * fields as often as needed. The constructor stops at the first mistake in fields or brackets,
 * leaving no pieces, and looks at folders last, on the raw text. path() renders the tree to one
 * string, cuts it at the slashes and makes each part a safe name, so a slash in the rendered
 * string must come from the pattern alone.
 */
#include "audio/name_template.h"

#include "audio/audio_io.h"
#include "strings/l.h"

#include <algorithm>
#include <array>
#include <utility>

namespace AudioIO {

namespace {

// The longest file or folder name Linux file systems take, in bytes.
constexpr size_t longestFileName = 255;

// Gives one piece more than there are separators, so the result is never empty and back() on it is
// valid: "a//b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// False for empty text, which is how "{track:}" comes to be refused.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folders a template spells out itself: none may be empty, lead up or start at the root.
std::optional<NameTemplateProblem> folderProblem(std::string_view text) {
    // Outside the fields only, each field a letter: a fallback is a field's text and never makes a folder.
    std::string outside;
    bool inField = false;
    for (const char c : text) {
        if (c == '{') outside += 'x';
        if (c == '{' || c == '}')
            inField = c == '{';
        else if (!inField)
            outside += c;
    }
    if (outside.starts_with('/')) return NameTemplateProblem{NameTemplateProblem::Kind::absolute};
    for (std::string folder : split(outside, '/')) {
        if (folder.empty()) return NameTemplateProblem{NameTemplateProblem::Kind::emptyFolder};
        // A group's brackets hold a folder's name, they are not part of it.
        std::erase_if(folder, [](char c) { return c == '[' || c == ']'; });
        // With the brackets gone, "[.]./{title}" is caught as "..".
        if (folder == ".." || folder == ".")
            return NameTemplateProblem{NameTemplateProblem::Kind::parentFolder};
    }
    return std::nullopt;
}

} // namespace

NameTemplate::NameTemplate(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, Field>, 6> names{{{"track", Field::track},
                                                                       {"title", Field::title},
                                                                       {"artist", Field::artist},
                                                                       {"album", Field::album},
                                                                       {"date", Field::date},
                                                                       {"time", Field::time}}};
    // The groups open at this point, innermost last; the template itself is the outermost.
    std::vector<std::vector<Piece>> open(1);
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Valid only until `open` grows or shrinks, so the bracket branches below go through
        // `open` itself.
        auto& pieces = open.back();
        if (c == '{') {
            // The field runs to the first closing brace, so slashes and square brackets inside a
            // fallback are plain text, and a fallback cannot hold a closing brace.
            const size_t close = text.find('}', at);
            if (close == std::string_view::npos) {
                problem_ = NameTemplateProblem{NameTemplateProblem::Kind::unclosedField};
                return;
            }
            std::string_view inside = text.substr(at + 1, close - at - 1);
            Piece field{.kind = Piece::Kind::field};
            // The fallback is cut off before the colon is looked for, so it may hold colons
            // itself: "{artist|a:b}" has the fallback "a:b" and no width.
            if (const size_t bar = inside.find('|'); bar != std::string_view::npos) {
                field.orElse = std::string(inside.substr(bar + 1));
                inside = inside.substr(0, bar);
            }
            if (const size_t colon = inside.find(':'); colon != std::string_view::npos) {
                const std::string_view width = inside.substr(colon + 1);
                inside = inside.substr(0, colon);
                // More digits than a name holds are a typing slip, not a width.
                if (!allDigits(width) || width.size() > 3) {
                    problem_ = NameTemplateProblem{NameTemplateProblem::Kind::unknownField,
                                                   std::string(text.substr(at, close - at + 1))};
                    return;
                }
                // One to three digits are left here, so stoul can neither throw nor overflow.
                field.width = std::stoul(std::string(width));
            }
            const auto known = std::find_if(names.begin(), names.end(),
                                            [&](const auto& name) { return name.first == inside; });
            if (known == names.end()) {
                problem_ = NameTemplateProblem{NameTemplateProblem::Kind::unknownField,
                                               std::string(text.substr(at, close - at + 1))};
                return;
            }
            field.field = known->second;
            pieces.push_back(std::move(field));
            // The loop's own step then moves past the closing brace.
            at = close;
        } else if (c == '}') {
            // A field consumes its own closing brace, so one met here has no partner.
            problem_ = NameTemplateProblem{NameTemplateProblem::Kind::unclosedField};
            return;
        } else if (c == '[') {
            // Pieces that follow go into this new list until its closing bracket.
            open.emplace_back();
        } else if (c == ']') {
            // Only the template's own list is open, so this bracket closes nothing.
            if (open.size() == 1) {
                problem_ = NameTemplateProblem{NameTemplateProblem::Kind::unclosedGroup};
                return;
            }
            // The finished list is moved out before it is popped, then joins the list around it as
            // a single piece.
            Piece group{.kind = Piece::Kind::group, .inside = std::move(open.back())};
            open.pop_back();
            open.back().push_back(std::move(group));
        } else if (c == '/') {
            pieces.push_back(Piece{.kind = Piece::Kind::folder});
        } else if (!pieces.empty() && pieces.back().kind == Piece::Kind::text) {
            // Bytes are joined one at a time; UTF-8 stays whole because no byte of a longer
            // character equals one of the ASCII marks.
            pieces.back().text += c;
        } else {
            pieces.push_back(Piece{.text = std::string(1, c)});
        }
    }
    if (open.size() > 1) {
        problem_ = NameTemplateProblem{NameTemplateProblem::Kind::unclosedGroup};
        return;
    }
    // Runs after the parsing because it relies on every brace having its partner.
    problem_ = folderProblem(text);
    pieces_ = std::move(open.front());
}

// Appends to `out` and only ever raises `fieldEmpty`, so the caller starts it as false.
void NameTemplate::render(const std::vector<Piece>& pieces, const NameFields& fields, std::string& out,
                          bool& fieldEmpty) {
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
        case Piece::Kind::text:
            out += piece.text;
            break;
        case Piece::Kind::folder:
            out += '/';
            break;
        case Piece::Kind::field: {
            const std::string value = [&]() -> std::string {
                switch (piece.field) {
                case Field::track:
                    // Zero or less means no track number and counts as an empty field.
                    return fields.track > 0 ? std::to_string(fields.track) : std::string();
                case Field::title:
                    return fields.title;
                case Field::artist:
                    return fields.artist;
                case Field::album:
                    return fields.album;
                case Field::date:
                    return fields.date;
                case Field::time:
                    return fields.time;
                }
                return {};
            }();
            // Made safe before it is put in: a "/" in a title is never a folder.
            std::string safe = safeNamePiece(value);
            // Goes by the text, not the field: with width 2, track 7 gives "07" and so does a
            // title "7", while "123" stays as it is.
            if (!safe.empty() && allDigits(safe) && safe.size() < piece.width)
                safe.insert(0, piece.width - safe.size(), '0');
            // Comes after the padding, so a fallback is never padded: "{track:02|0}" gives "0"
            // without a track.
            if (safe.empty() && piece.orElse) safe = safeNamePiece(*piece.orElse);
            if (safe.empty()) fieldEmpty = true;
            out += safe;
            break;
        }
        case Piece::Kind::group: {
            std::string inside;
            bool empty = false;
            // Each group has a flag of its own, so an empty field drops only the innermost group
            // around it: "[{album}[ {date}]]" with album "Blue" and no date gives "Blue".
            render(piece.inside, fields, inside, empty);
            if (!empty) out += inside;
            break;
        }
        }
    }
}

NamePath NameTemplate::path(const NameFields& fields) const {
    std::string rendered;
    bool fieldEmpty = false;
    render(pieces_, fields, rendered, fieldEmpty);
    std::vector<std::string> pieces = split(rendered, '/');
    // The part after the last slash is the file's name; the rest are folders.
    NamePath path{.name = safeName(pieces.back())};
    pieces.pop_back();
    // Emptiness is tested first because safeName() would turn an empty folder into "Song":
    // "[{album}]/{title}" without an album gives no folder.
    for (const std::string& folder : pieces)
        if (const std::string safe = safeNamePiece(folder); !safe.empty())
            path.folders.push_back(safeName(safe, longestFileName));
    return path;
}

std::string describe(const NameTemplateProblem& problem) {
    using Kind = NameTemplateProblem::Kind;
    switch (problem.kind) {
    case Kind::unknownField:
        return L::format(L::s(K::namesUnknownField), problem.detail);
    case Kind::unclosedField:
    case Kind::unclosedGroup:
        return L::s(K::namesUnclosed);
    case Kind::absolute:
    case Kind::emptyFolder:
    case Kind::parentFolder:
        // The three folder mistakes share the message below.
        break;
    }
    return L::s(K::namesBadFolder);
}

} // namespace AudioIO
