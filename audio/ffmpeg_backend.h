#pragma once

#include "audio/audio_file_reader.h"

#include <filesystem>
#include <memory>

// Both read the file behind the descriptor (a regular file, left open) from its start; `file` only names
// it. FFmpeg's logging is silenced before either reads.

// Whether FFmpeg recognises the file as MPEG audio (MP3). Such files are decoded here rather than by
// libsndfile, whose MP3 decoder prints its warnings about damaged files on standard error.
bool isMpegAudio(int descriptor, const std::filesystem::path& file);

// Opens the first audio stream of the file with FFmpeg; throws AudioFileError when it cannot.
std::unique_ptr<AudioFileReader::Backend> openWithFfmpeg(int descriptor, const std::filesystem::path& file);
