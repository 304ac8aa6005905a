#pragma once

#include <vector>

// Planar audio in memory: one vector of 32-bit float samples per channel, full scale +-1.0. The sample
// rate travels beside it as a double. Every function takes the frame count from channel 0.
using ChannelBuffer = std::vector<std::vector<float>>;
