#include "session/work_folder_files.h"

#include "audio/audio_file_reader.h"
#include "capture/take_file.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

namespace WorkFolderFiles {

namespace {

// The number between `prefix` and `suffix` when the whole name is of that shape.
std::optional<int64_t> numberIn(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

bool isPreview(std::string_view name) {
    return name == "preview.wav" || numberIn(name, ".preview-", ".wav");
}

// The length of a take in seconds; nothing when it holds no sound or cannot be read. A take cut short by a
// crash reads up to its last whole frame.
std::optional<double> soundLength(const std::filesystem::path& take) {
    try {
        const AudioFileReader reader(take);
        if (reader.frames() <= 0 || reader.sampleRate() <= 0) return std::nullopt;
        return static_cast<double>(reader.frames()) / reader.sampleRate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string takeName(int64_t secondsSinceEpoch) {
    return "take-" + std::to_string(secondsSinceEpoch) + ".caf";
}

std::optional<LastTake> tidy(const std::filesystem::path& workDir) {
    std::vector<std::pair<int64_t, std::filesystem::path>> takes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(workDir, error)) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
        const std::string name = entry.path().filename().string();
        if (isPreview(name))
            std::filesystem::remove(entry.path(), ignored);
        else if (const auto started = numberIn(name, "take-", ".caf");
                 started && !takeFileInUse(entry.path()))
            takes.emplace_back(*started, entry.path());
    }
    std::sort(takes.begin(), takes.end(), std::greater<>());

    std::optional<LastTake> kept;
    for (const auto& [started, take] : takes) {
        const auto seconds = kept ? std::nullopt : soundLength(take);
        if (seconds) {
            kept = LastTake{take, *seconds};
        } else {
            std::error_code ignored;
            std::filesystem::remove(take, ignored);
        }
    }
    return kept;
}

} // namespace WorkFolderFiles
