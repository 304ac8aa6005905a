#pragma once

#include "audio/audio_file_reader.h"

#include <filesystem>
#include <memory>

// Opens the first audio stream of the file with FFmpeg; throws AudioFileError when it cannot.
std::unique_ptr<AudioFileReader::Backend> openWithFfmpeg(const std::filesystem::path& file);
