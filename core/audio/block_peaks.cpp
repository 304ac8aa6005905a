#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace AudioIO {
namespace {

// Peak of one block over the first two channels. For one or two channels those are all the samples of
// the block, contiguous; wider files are walked frame by frame.
float blockPeak(const float* frames, int64_t count, int channels) {
    if (channels <= 2) return DSP::maxMagnitude(frames, static_cast<size_t>(count * channels));
    float peak = 0;
    for (int64_t i = 0; i < count; ++i) {
        const float* frame = frames + i * channels;
        const float m = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        if (m >= peak) peak = m;
    }
    return peak;
}

} // namespace

BlockPeaks blockPeaks(const std::filesystem::path& file, int blockFrames) {
    AudioFileReader reader(file);
    BlockPeaks result;
    result.frames = reader.frames();
    result.sampleRate = reader.sampleRate();
    if (blockFrames <= 0) return result;

    const int channels = reader.channels();
    // 1024 blocks per read; fewer for a file of many channels, so that the buffer never outgrows a stereo
    // chunk whatever channel count a header claims.
    const int64_t chunkFrames = std::max<int64_t>(1, 2048 / std::max(channels, 2)) * blockFrames;
    // Left unset: a read fills what the blocks then use, and a short file touches only what it fills.
    const auto chunk = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(chunkFrames * channels));
    // Room for the blocks the file can hold, not for those a damaged header claims.
    const int64_t heldAtMost = std::min(result.frames, reader.bytesOnDisk());
    result.peaks.reserve(static_cast<size_t>(std::max<int64_t>(0, heldAtMost / blockFrames + 1)));
    int64_t position = 0;
    while (position < result.frames) {
        const int64_t n = reader.read(chunk.get(), chunkFrames);
        if (n == 0) break;
        for (int64_t t = 0; t < n; t += blockFrames)
            result.peaks.push_back(
                blockPeak(chunk.get() + t * channels, std::min<int64_t>(blockFrames, n - t), channels));
        position += n;
    }
    return result;
}

} // namespace AudioIO
