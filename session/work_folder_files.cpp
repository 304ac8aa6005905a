/*
 * Keeps what it knows about a work folder in file names alone: names are parsed strictly, and one
 * that fits no known shape is passed over. The cleaning pass first sorts the regular files into
 * left previews, which go at once, takes and marks; then it walks the takes from newest to oldest,
 * and the marks last. A candidate is held before it is read, and that hold goes to the caller with
 * the result.
 */
#include "session/work_folder_files.h"

#include "audio/audio_file_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace WorkFolderFiles {

namespace {

const char* const exportedMark = ".exported";
const char* const songlessMark = ".songless";

// from_chars alone would accept a leading minus sign, so the digits are checked first. A number
// too large for int64_t gives nothing; "007" gives 7.
std::optional<int64_t> number(std::string_view digits) {
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

struct Numbers {
    int64_t first = 0;
    std::optional<int64_t> second;
};

// The numbers between `prefix` and `suffix`, one or two joined by '-', when the whole name is of that
// shape.
std::optional<Numbers> numbersIn(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // At least one character must lie between the two, and they may not overlap: "take-.caf" has 9
    // characters, exactly 5 + 4, and is refused.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    // Without a dash this takes the whole middle. "12-3" gives 12 and 3; "12-" and "12-3-4" are
    // refused, because "" and "3-4" are not numbers.
    const auto first = number(middle.substr(0, dash));
    if (!first) return std::nullopt;
    if (dash == std::string_view::npos) return Numbers{*first, std::nullopt};
    const auto second = number(middle.substr(dash + 1));
    if (!second) return std::nullopt;
    return Numbers{*first, *second};
}

// Signal 0 only asks whether the process exists; EPERM means that it does. Zero would address the
// caller's own process group, and a number above INT32_MAX would change in the cast, so neither
// counts as running.
bool running(int64_t process) {
    return process > 0 && process <= INT32_MAX &&
           (::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH);
}

// A preview no running program plays or renders: of an older version, or of a program that has ended.
bool leftPreview(std::string_view name) {
    if (name == "preview.wav") return true;
    if (const auto numbers = numbersIn(name, "preview-", ".wav"); numbers && !numbers->second)
        return !running(numbers->first);
    // ".preview-<n>.wav" of an older version, or ".preview-<process>-<n>.wav".
    if (const auto numbers = numbersIn(name, ".preview-", ".wav"))
        return !numbers->second || !running(numbers->first);
    return false;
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

bool marked(const std::filesystem::path& take, const char* mark) {
    std::error_code ignored;
    // Looks at the link itself, not at its target, so a symbolic link never counts as a mark.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(take.string() + mark, ignored));
}

void mark(const std::filesystem::path& take, const char* mark) {
    // A new empty file, never through a link; one already there says the same.
    const int fd =
        ::open((take.string() + mark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

void removeMarks(const std::filesystem::path& take) {
    for (const char* mark : {exportedMark, songlessMark}) {
        std::error_code ignored;
        if (marked(take, mark)) std::filesystem::remove(take.string() + mark, ignored);
    }
}

} // namespace

std::string takeName(int64_t secondsSinceEpoch, int nth) {
    std::string name = "take-";
    name += std::to_string(secondsSinceEpoch);
    if (nth > 1) {
        name += '-';
        name += std::to_string(nth);
    }
    name += ".caf";
    return name;
}

std::string previewName() {
    return "preview-" + std::to_string(::getpid()) + ".wav";
}

std::string renderName(uint64_t nth) {
    return ".preview-" + std::to_string(::getpid()) + "-" + std::to_string(nth) + ".wav";
}

std::optional<LastTake> tidy(const std::filesystem::path& workDir) {
    std::vector<std::tuple<int64_t, int64_t, std::filesystem::path>> takes;
    std::vector<std::filesystem::path> marks;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(workDir, error)) {
        std::error_code ignored;
        // is_regular_file follows links, so links need the second test.
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
        const std::string name = entry.path().filename().string();
        if (leftPreview(name))
            std::filesystem::remove(entry.path(), ignored);
        else if (const auto started = numbersIn(name, "take-", ".caf"); started && !takeHeld(entry.path()))
            takes.emplace_back(started->first, started->second.value_or(1), entry.path());
        else if (name.ends_with(exportedMark) || name.ends_with(songlessMark))
            marks.push_back(entry.path());
    }
    // Newest first, compared as numbers: the 10th take of a second ranks above its 2nd, which an
    // order by name would reverse.
    std::sort(takes.begin(), takes.end(), std::greater<>());

    std::optional<LastTake> kept;
    // With takes 300 (marked songless), 200 (with sound) and 100, 300 is removed, 200 is kept and
    // 100 is removed without being read.
    for (const auto& [started, nth, take] : takes) {
        if (!kept && !marked(take, songlessMark)) {
            try {
                // Held before it is read, so that the take offered is already held. When it has no
                // sound, the hold ends with this block, before removeTake below asks for an unheld
                // take.
                auto hold = std::make_shared<const TakeHold>(take);
                if (const auto seconds = soundLength(take)) {
                    kept = LastTake{std::move(hold), *seconds, marked(take, exportedMark)};
                    continue;
                }
            } catch (const std::system_error&) {
                continue; // gone meanwhile
            }
        }
        removeTake(take);
    }
    // Marks whose take is gone.
    for (const auto& file : marks) {
        // stem() drops only the last extension: "take-5.caf.exported" belongs to "take-5.caf". The
        // name is checked again below, so a foreign "notes.exported" stays.
        const auto take = file.parent_path() / file.stem();
        const std::string name = take.filename().string();
        std::error_code ignored;
        if (numbersIn(name, "take-", ".caf") &&
            !std::filesystem::exists(std::filesystem::symlink_status(take, ignored)))
            std::filesystem::remove(file, ignored);
    }
    return kept;
}

void markExported(const std::filesystem::path& take) {
    mark(take, exportedMark);
}

void markSongless(const std::filesystem::path& take) {
    mark(take, songlessMark);
}

void removeTake(const std::filesystem::path& take) {
    // The marks go only after the take itself went; a take left in place keeps them.
    if (removeUnheldTake(take)) removeMarks(take);
}

} // namespace WorkFolderFiles
