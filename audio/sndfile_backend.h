#pragma once

#include "audio/audio_file_reader.h"

#include <filesystem>
#include <memory>
#include <string>

// Opens the file with libsndfile; on failure returns nothing and leaves the library's message in `error`.
std::unique_ptr<AudioFileReader::Backend> openWithSndfile(const std::filesystem::path& file, std::string& error);
