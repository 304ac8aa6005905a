#pragma once

#include "audio/audio_file_reader.h"
#include "audio/ffmpeg_encoding.h"

#include <cstddef>
#include <filesystem>
#include <memory>

// What the FFmpeg module does for the program: read what libsndfile cannot (MP3, M4A/AAC among them)
// and write the lossy file types. The module is loaded only when a file needs it, so that the many libraries
// FFmpeg brings along cost nothing to a program that reads WAV, CAF, FLAC or Ogg alone.
class FfmpegCodecs {
  public:
    virtual ~FfmpegCodecs() = default;

    // Opens the first audio stream of the file behind the descriptor (a regular file, read from its start
    // and left open); `file` only names it. Throws AudioFileError with FFmpeg's message.
    virtual std::unique_ptr<AudioFileReader::Backend> open(int descriptor,
                                                           const std::filesystem::path& file) const = 0;

    // Writes `frames` samples of two channels as `encoding` says, replacing any file there. Returns 0, or
    // FFmpeg's negative status.
    virtual int writeEncoded(const FfmpegEncoding& encoding, const std::filesystem::path& file,
                             const float* left, const float* right, size_t frames, int sampleRate) const = 0;
};

// The module's one entry point, which the program looks up by this name.
extern "C" __attribute__((visibility("default"))) const FfmpegCodecs* tidemarkFfmpegCodecs();
