#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The AAC bit rate of an exported M4A.
inline constexpr int64_t m4aBitRate = 256000;

// Writes `frames` samples of two channels as AAC at m4aBitRate in M4A with FFmpeg, replacing any file
// there. Returns 0, or FFmpeg's negative status.
int writeM4aFile(const std::filesystem::path& file, const float* left, const float* right, size_t frames,
                 int sampleRate);
