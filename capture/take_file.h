#pragma once

#include <filesystem>
#include <memory>

typedef struct sf_private_tag SNDFILE;

struct TakeFileCloser {
    void operator()(SNDFILE* file) const;
};
// An open take file; closing it completes its header.
using TakeFile = std::unique_ptr<SNDFILE, TakeFileCloser>;

// Creates a take file for writing: CAF, 32-bit float, stereo interleaved, little-endian, at `sampleRate`.
// A file already there is replaced when it is a regular file; a symbolic link is never followed, and a
// FIFO, device or socket is refused without waiting for a peer. Throws CaptureError::file: the errno of
// open(), -EINVAL for a path that is neither new nor a regular file, -EIO when libsndfile refuses it.
TakeFile createTakeFile(const std::filesystem::path& path, double sampleRate);
