#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"

#include <algorithm>

namespace AudioIO {

ChannelBuffer read(const std::filesystem::path& file, int64_t start, int64_t count) {
    AudioFileReader reader(file);
    const int64_t n = std::min(reader.frames() - std::max<int64_t>(start, 0), count);
    if (n <= 0 || start < 0) return {{}, {}};

    const int channels = reader.channels();
    std::vector<float> interleaved(static_cast<size_t>(n) * static_cast<size_t>(channels));
    reader.seek(start);
    int64_t m = 0;
    while (m < n) {
        const int64_t got = reader.read(interleaved.data() + m * channels, n - m);
        if (got == 0) break;
        m += got;
    }

    ChannelBuffer out(2, std::vector<float>(static_cast<size_t>(m)));
    const int right = channels >= 2 ? 1 : 0;
    for (int64_t i = 0; i < m; ++i) {
        out[0][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels)];
        out[1][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels + right)];
    }
    return out;
}

} // namespace AudioIO
