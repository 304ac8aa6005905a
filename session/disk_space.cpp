#include "session/disk_space.h"

#include "capture/take_writer.h"

#include <algorithm>
#include <system_error>

namespace DiskSpace {

namespace {

constexpr double takeBytesPerFrame = 2 * sizeof(float);

// The free space is read about once a second, and the writer may still hold its whole ring when the take
// ends: the take ends while both still fit above the reserve.
constexpr double checkSeconds = 2;

} // namespace

std::optional<uint64_t> available(const std::filesystem::path& path) {
    std::error_code error;
    for (std::filesystem::path folder = path; !folder.empty(); folder = folder.parent_path()) {
        const auto space = std::filesystem::space(folder, error);
        if (!error) return space.available;
        if (error != std::errc::no_such_file_or_directory || folder == folder.parent_path()) break;
    }
    return std::nullopt;
}

TakeRoom takeRoom(uint64_t available, double sampleRate) {
    const double bytesPerSecond = std::max(sampleRate, 1.0) * takeBytesPerFrame;
    const double margin = static_cast<double>(TakeWriter::defaultRingFrames) * takeBytesPerFrame +
                          checkSeconds * bytesPerSecond;
    const double spare = static_cast<double>(available) - static_cast<double>(takeReserve) - margin;
    TakeRoom room;
    room.secondsLeft = std::max(spare, 0.0) / bytesPerSecond;
    room.low = room.secondsLeft < lowTakeSeconds;
    room.full = spare <= 0;
    return room;
}

} // namespace DiskSpace
