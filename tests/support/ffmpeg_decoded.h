#pragma once

#include "dsp/channel_buffer.h"

#include <filesystem>

// FFmpeg's decoder, not the program's: the two channels of a file as the ffmpeg command decodes them, after
// it dropped what the file says is no part of the song (an Opus's pre-skip, the delay and padding in an
// MP3's LAME header, an M4A's edit list).
ChannelBuffer ffmpegDecoded(const std::filesystem::path& file);
