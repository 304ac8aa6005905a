#include "audio/stereo_block_reader.h"

#include "audio/stereo_samples.h"

#include <algorithm>

namespace AudioIO {

StereoBlockReader::StereoBlockReader(const std::filesystem::path& file, size_t blockFrames)
    : reader_(file), frames_(reader_.frames()) {
    // Room for a stereo block's samples, whatever the channel count: a damaged header may claim a
    // thousand channels, and a wider file is then read in shorter blocks.
    const auto channels = static_cast<size_t>(std::max(reader_.channels(), 1));
    interleaved_.resize(std::max(std::max<size_t>(blockFrames, 1) * 2 / channels, size_t{1}) * channels);
}

bool StereoBlockReader::next(std::vector<float>& left, std::vector<float>& right) {
    const int channels = std::max(reader_.channels(), 1);
    const int64_t room = static_cast<int64_t>(interleaved_.size()) / channels;
    const int64_t n =
        position_ < frames_ ? reader_.read(interleaved_.data(), std::min(room, frames_ - position_)) : 0;
    position_ += n;
    const auto count = static_cast<size_t>(n);
    left.resize(count);
    right.resize(count);
    splitStereo(interleaved_.data(), channels, count, left.data(), right.data());
    return n > 0;
}

} // namespace AudioIO
