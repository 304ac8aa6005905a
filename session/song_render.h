#pragma once

#include "dsp/channel_buffer.h"
#include "dsp/master.h"

#include <cstdint>
#include <filesystem>

// A song as it sounds when exported: its frames cut out of the take, faded in and out, and mastered
// when mastering is on. Throws AudioFileError when the take cannot be read.
ChannelBuffer renderSong(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
                         const DSP::MasterSettings& settings);
