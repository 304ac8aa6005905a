#pragma once

#include "audio/ffmpeg_encoding.h"

#include <cstddef>
#include <filesystem>

// Writes `frames` samples of two channels at `sampleRate` as `encoding` says with FFmpeg, replacing any file
// there. Returns 0, or FFmpeg's negative status.
int writeEncodedFile(const FfmpegEncoding& encoding, const std::filesystem::path& file, const float* left,
                     const float* right, size_t frames, int sampleRate);
