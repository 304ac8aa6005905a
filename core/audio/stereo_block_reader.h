#pragma once

#include "audio/audio_file_reader.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace AudioIO {

// A file read front to back a block at a time, as the two channels that read() gives (a mono file's
// samples twice, the first two channels of a wider one), up to the length the file declares. Memory:
// one block, whatever the file's length. Throws AudioFileError.
class StereoBlockReader {
  public:
    StereoBlockReader(const std::filesystem::path& file, size_t blockFrames);

    int64_t frames() const { return frames_; } // as the file declares it
    int64_t framesRead() const { return position_; }
    double sampleRate() const { return reader_.sampleRate(); }
    // One channel: the right block is then always the left one's copy.
    bool mono() const { return reader_.channels() == 1; }

    // The next block into left and right, resized to the frames that arrived; false at the end.
    bool next(std::vector<float>& left, std::vector<float>& right);

  private:
    AudioFileReader reader_;
    int64_t frames_;
    int64_t position_ = 0;
    std::vector<float> interleaved_;
};

} // namespace AudioIO
