#pragma once

#include "audio/audio_file_reader.h"

#include <memory>
#include <string>

// Opens the file behind the descriptor (a regular file, read from its start and left open) with
// libsndfile; on failure returns nothing and leaves the library's message in `error`. MPEG audio (MP3)
// is recognised and refused, with no message, for FFmpeg to read.
std::unique_ptr<AudioFileReader::Backend> openWithSndfile(int descriptor, std::string& error);
