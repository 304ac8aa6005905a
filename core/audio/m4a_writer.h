#pragma once

#include <cstddef>
#include <filesystem>

// Writes `frames` samples of two channels as 256 kbit/s AAC in M4A with FFmpeg, replacing any file
// there. Returns 0, or FFmpeg's negative status.
int writeM4aFile(const std::filesystem::path& file, const float* left, const float* right, size_t frames,
                 int sampleRate);
