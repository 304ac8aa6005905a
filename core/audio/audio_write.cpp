#include "audio/audio_io.h"
#include "capture/capture_error.h"

#include <cerrno>
#include <cmath>

namespace AudioIO {

void write(const std::filesystem::path& file, const ChannelBuffer& channels, double sampleRate,
           ExportFormat format) {
    // All file types count the rate in whole samples per second. A right channel shorter than the left
    // would be read past its end, so such a song is refused before any file is touched.
    if (channels.size() < 2 || channels[1].size() < channels[0].size() || !(sampleRate >= 1) ||
        sampleRate > INT32_MAX || sampleRate != std::floor(sampleRate))
        throw CaptureError::file(-EINVAL);

    const size_t frames = channels[0].size();
    const int wholeSampleRate = static_cast<int>(sampleRate);
    exportFormatRow(format).write(file, channels, frames, wholeSampleRate);
}

} // namespace AudioIO
