#include "audio/audio_io.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

} // namespace

std::string safeName(const std::string& name) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    for (int32_t i = 0; i < text.length(); ++i)
        if (isSeparator(text.charAt(i))) text.setCharAt(i, u'-');

    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end && isWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
    while (end > begin && isWhiteSpace(text.char32At(text.moveIndex32(end, -1))))
        end = text.moveIndex32(end, -1);
    if (begin == end) return "Song";
    text = icu::UnicodeString(text, begin, end - begin);

    // Cut after 120 user-perceived characters: an emoji or a letter with its accents is one.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        characters->setText(text);
        const int32_t cut = characters->next(maxCharacters);
        if (cut != icu::BreakIterator::DONE) text.truncate(cut);
    }

    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace AudioIO
