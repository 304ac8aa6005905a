#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

// How much more the disk under a folder can take: of a take while it is recorded, and of an export before
// it starts.
namespace DiskSpace {

// Left free when a take ends because its disk fills: room for its analysis, its previews and an export.
inline constexpr uint64_t takeReserve = uint64_t{512} << 20;
// Under this much take left, the user is warned.
inline constexpr double lowTakeSeconds = 30 * 60;

// The bytes this user may still write on the disk that holds `path`, or the nearest folder above it that
// exists (an export folder is made only when its export starts). None when the disk cannot be asked.
std::optional<uint64_t> available(const std::filesystem::path& path);
// Where the free space is asked: available() but in the screenshots, which show a disk of their own.
using FreeSpace = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;

// A take's room on its disk, at the take's rate (32-bit float stereo at `sampleRate`).
struct TakeRoom {
    double secondsLeft = 0; // of take until it ends by itself
    bool low = false;       // under lowTakeSeconds
    bool full = false;      // it ends now, so that the reserve stays free
};
TakeRoom takeRoom(uint64_t available, double sampleRate);

} // namespace DiskSpace
