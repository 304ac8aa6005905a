#include "audio/export_writers.h"
#include "audio/pcm24.h"
#include "audio/sound_file_handle.h"
#include "capture/capture_error.h"

#include <algorithm>
#include <cerrno>
#include <sndfile.h>
#include <vector>

namespace AudioIO {

namespace {

// libsndfile reports its own error numbers; a failing system call leaves errno behind, which says more.
int32_t failureStatus(int savedErrno) {
    return savedErrno != 0 ? -savedErrno : -EIO;
}

constexpr size_t chunkFrames = 65536;

} // namespace

void writeWav(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames, int fs) {
    SF_INFO info{};
    info.samplerate = fs;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_FILE;
    errno = 0;
    SoundFileHandle handle(sf_open(file.c_str(), SFM_WRITE, &info));
    if (!handle) throw CaptureError::file(failureStatus(errno));

    // libsndfile writes the upper 24 bits of each int, so the converted sample goes there.
    std::vector<int> interleaved(2 * std::min(frames, chunkFrames));
    const std::vector<float>& left = channels[0];
    const std::vector<float>& right = channels[1];
    for (size_t start = 0; start < frames; start += chunkFrames) {
        const size_t count = std::min(chunkFrames, frames - start);
        for (size_t i = 0; i < count; ++i) {
            interleaved[2 * i] = static_cast<int>(static_cast<uint32_t>(pcm24(left[start + i])) << 8);
            interleaved[2 * i + 1] = static_cast<int>(static_cast<uint32_t>(pcm24(right[start + i])) << 8);
        }
        errno = 0;
        if (sf_writef_int(handle.get(), interleaved.data(), static_cast<sf_count_t>(count)) !=
            static_cast<sf_count_t>(count))
            throw CaptureError::file(failureStatus(errno));
    }

    // Closing writes the final header; a failure there is a failed write too.
    errno = 0;
    if (sf_close(handle.release()) != 0) throw CaptureError::file(failureStatus(errno));
}

} // namespace AudioIO
