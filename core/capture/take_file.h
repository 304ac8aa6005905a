#pragma once

#include "audio/sound_file_handle.h"

#include <filesystem>

// Creates a take file for writing: CAF, 32-bit float, stereo interleaved, little-endian, at `sampleRate`;
// closing it completes its header. A file already there is replaced when it is a regular file; a symbolic
// link is never followed, and a FIFO, device or socket is refused without waiting for a peer. Throws
// CaptureError::file: the errno of open(), -EINVAL for a path that is neither new nor a regular file, -EIO
// when libsndfile refuses it. The file is locked while it is open, so that takeFileInUse() knows it.
SoundFileHandle createTakeFile(const std::filesystem::path& path, double sampleRate);

// Whether a program, this one or another, still writes the take file: its lock from createTakeFile() is
// held. False for a path that is no regular file.
bool takeFileInUse(const std::filesystem::path& path);
