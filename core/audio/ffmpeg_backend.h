#pragma once

#include "audio/audio_file_reader.h"

#include <filesystem>
#include <memory>

// Opens the first audio stream of the file behind the descriptor (a regular file, left open) from its
// start, with FFmpeg's logging silenced; `file` only names it. Throws AudioFileError when it cannot.
std::unique_ptr<AudioFileReader::Backend> openWithFfmpeg(int descriptor, const std::filesystem::path& file);
