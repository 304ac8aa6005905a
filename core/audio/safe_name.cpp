#include "audio/audio_io.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace AudioIO {

namespace {

constexpr int32_t maxCharacters = 120;

bool isSeparator(UChar32 c) {
    return c == '/' || c == ':' || c == '\\' || c == '\n' || c == '\r' || c == '\t';
}

// Space separators and the tab, as the platform's white-space set defines it.
bool isWhiteSpace(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

std::unique_ptr<icu::BreakIterator> userPerceivedCharacters() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(characters) : nullptr;
}

// The longest head of `utf8` of at most `maxBytes` bytes that ends where a user-perceived character
// does: never inside a character's bytes, nor between a letter and its accents.
std::string headOfBytes(const std::string& utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    const auto characters = userPerceivedCharacters();
    if (!characters) return {};
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return {};
    // Over UTF-8 text, the boundaries are byte offsets. (preceding() would step back from the start of
    // the character that holds the offset, one character too far.)
    characters->setText(text, status);
    int32_t cut = 0;
    for (int32_t boundary = characters->first(); U_SUCCESS(status) && boundary != icu::BreakIterator::DONE &&
                                                 boundary <= static_cast<int32_t>(maxBytes);
         boundary = characters->next())
        cut = boundary;
    utext_close(text);
    return utf8.substr(0, static_cast<size_t>(cut));
}

} // namespace

std::string safeNamePiece(const std::string& piece) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(piece);
    for (int32_t i = 0; i < text.length(); ++i)
        if (isSeparator(text.charAt(i))) text.setCharAt(i, u'-');

    // Leading dots would hide the file (and "." or ".." name no file at all).
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end && (isWhiteSpace(text.char32At(begin)) || text.charAt(begin) == u'.'))
        begin = text.moveIndex32(begin, 1);
    while (end > begin && isWhiteSpace(text.char32At(text.moveIndex32(end, -1))))
        end = text.moveIndex32(end, -1);
    if (begin == end) return {};
    text = icu::UnicodeString(text, begin, end - begin);

    // Cut after 120 user-perceived characters: an emoji or a letter with its accents is one.
    if (const auto characters = userPerceivedCharacters()) {
        characters->setText(text);
        const int32_t cut = characters->next(maxCharacters);
        if (cut != icu::BreakIterator::DONE) text.truncate(cut);
    }

    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string safeName(const std::string& name, size_t maxBytes) {
    const std::string safe = safeNamePiece(name);
    if (safe.empty()) return "Song";
    const std::string out = headOfBytes(safe, maxBytes);
    // Only a single character longer than the room can leave nothing.
    return out.empty() ? headOfBytes("Song", maxBytes) : out;
}

} // namespace AudioIO
