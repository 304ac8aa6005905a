#pragma once

#include "dsp/channel_buffer.h"

#include <filesystem>

// The three file types of AudioIO::write. Each takes the first `frames` samples of the first two channels,
// replace any file at the location, and throw CaptureError::file with a negative errno or FFmpeg status.
namespace AudioIO {

void writeWav(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate);
void writeM4a(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate);
void writeFlac(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
               int sampleRate);

} // namespace AudioIO
