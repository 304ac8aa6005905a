#pragma once

#include <cstddef>
#include <vector>

namespace DSP {

// Resizes a channel that will hold a whole song (zero-filled like resize()). Songs run to a hundred
// megabytes, and touching that much fresh memory in 4 KiB pages costs more than the work done on it;
// large channels therefore ask the kernel for transparent huge pages first. Only a hint: where the
// kernel declines, this is a plain resize.
void resizeForSong(std::vector<float>& channel, size_t frames);

// The room of resizeForSong() set aside, and nothing touched: the channel keeps its size, and its storage
// stays where it is while it grows up to `frames`, which finds the fresh pages a step at a time.
void reserveForSong(std::vector<float>& channel, size_t frames);

} // namespace DSP
