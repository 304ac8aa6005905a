#include "audio/audio_io.h"
#include "audio/export_writers.h"
#include "capture/capture_error.h"

#include <cerrno>
#include <cmath>

namespace AudioIO {

void write(const std::filesystem::path& file, const ChannelBuffer& channels, double fs, ExportFormat format) {
    // All file types count the rate in whole samples per second. A right channel shorter than the left
    // would be read past its end, so such a song is refused before any file is touched.
    if (channels.size() < 2 || channels[1].size() < channels[0].size() || !(fs >= 1) || fs > INT32_MAX ||
        fs != std::floor(fs))
        throw CaptureError::file(-EINVAL);

    const size_t frames = channels[0].size();
    const int rate = static_cast<int>(fs);
    switch (format) {
    case ExportFormat::wav:
        writeWav(file, channels, frames, rate);
        return;
    case ExportFormat::m4a:
        writeM4a(file, channels, frames, rate);
        return;
    case ExportFormat::flac:
        writeFlac(file, channels, frames, rate);
        return;
    }
}

} // namespace AudioIO
