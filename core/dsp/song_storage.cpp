#include "dsp/song_storage.h"

#include <cstdint>
#include <sys/mman.h>

namespace DSP {

void reserveForSong(std::vector<float>& channel, size_t frames) {
    const bool fresh = frames > channel.capacity();
    channel.reserve(frames);
#if defined(MADV_HUGEPAGE)
    constexpr size_t hugePage = size_t{2} << 20;
    // Below a few huge pages the gain is nil; fresh storage only, so pages already touched stay as
    // they are.
    if (fresh && frames * sizeof(float) >= 4 * hugePage) {
        const auto begin = reinterpret_cast<uintptr_t>(channel.data());
        const uintptr_t first = (begin + hugePage - 1) & ~uintptr_t{hugePage - 1};
        const uintptr_t last = (begin + frames * sizeof(float)) & ~uintptr_t{hugePage - 1};
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

void resizeForSong(std::vector<float>& channel, size_t frames) {
    reserveForSong(channel, frames);
    channel.resize(frames);
}

} // namespace DSP
