#pragma once

#include "audio/sound_file_handle.h"

#include <filesystem>

// Creates a new take file for writing: CAF, 32-bit float, stereo interleaved, little-endian, at
// `sampleRate`; closing it completes its header. Only a path where nothing is yet is taken: an existing
// file is never emptied or replaced, and a symbolic link never followed. The take is held (see TakeHold)
// while it is open. Throws CaptureError::file: the errno of open() (-EEXIST when something is at the path
// already) or of the hold, -EIO when libsndfile refuses it.
SoundFileHandle createTakeFile(const std::filesystem::path& path, double sampleRate);
