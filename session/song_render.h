#pragma once

#include "dsp/channel_buffer.h"
#include "dsp/master.h"

#include <cstdint>
#include <filesystem>

// A song as it sounds when exported: its frames cut out of the take, faded in and out, and mastered
// when mastering is on. The song is rendered into `song`, whose storage is reused, so that an export of
// any number of songs holds one song's samples. Throws AudioFileError when the take cannot be read.
void renderSong(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
                const DSP::MasterSettings& settings, ChannelBuffer& song);
