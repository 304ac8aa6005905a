#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "audio/stereo_samples.h"

#include <algorithm>

namespace AudioIO {

namespace {
// Samples per read, whatever the channel count: a damaged header may claim a thousand channels.
constexpr int64_t chunkSamples = 131072;
} // namespace

ChannelBuffer read(const std::filesystem::path& file, int64_t start, int64_t count) {
    AudioFileReader reader(file);
    const int64_t n = std::min(reader.frames() - std::max<int64_t>(start, 0), count);
    if (n <= 0 || start < 0) return {{}, {}};

    // Memory for what the file can hold, not for what its header claims: a damaged header may claim
    // billions of frames over a few megabytes.
    const auto room = static_cast<size_t>(std::min(n, reader.bytesOnDisk()));
    ChannelBuffer out(2);
    out[0].reserve(room);
    out[1].reserve(room);

    const int channels = reader.channels();
    const int64_t chunkFrames = std::max<int64_t>(1, chunkSamples / channels);
    std::vector<float> chunk(static_cast<size_t>(chunkFrames) * static_cast<size_t>(channels));
    reader.seek(start);
    for (int64_t m = 0; m < n;) {
        const int64_t got = reader.read(chunk.data(), std::min(chunkFrames, n - m));
        if (got == 0) break;
        const size_t at = out[0].size();
        out[0].resize(at + static_cast<size_t>(got));
        out[1].resize(at + static_cast<size_t>(got));
        splitStereo(chunk.data(), channels, static_cast<size_t>(got), out[0].data() + at, out[1].data() + at);
        m += got;
    }
    return out;
}

} // namespace AudioIO
