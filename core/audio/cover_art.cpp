#include "audio/cover_art.h"

#include "strings/regular_file.h"

#include <string_view>

namespace {

// The signatures both formats begin with: JPEG's start-of-image marker followed by the next marker's
// first byte, and PNG's eight bytes.
constexpr std::string_view jpegStart = "\xFF\xD8\xFF";
constexpr std::string_view pngStart = "\x89PNG\r\n\x1A\n";

} // namespace

std::optional<CoverArt> readCoverArt(const std::filesystem::path& file) {
    if (file.empty()) return std::nullopt;
    auto bytes = readSmallFile(file, largestCoverArt);
    if (!bytes) return std::nullopt;
    if (bytes->starts_with(jpegStart)) return CoverArt{CoverArt::Type::jpeg, std::move(*bytes)};
    if (bytes->starts_with(pngStart)) return CoverArt{CoverArt::Type::png, std::move(*bytes)};
    return std::nullopt;
}
