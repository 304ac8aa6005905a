#include "audio/export_writers.h"
#include "audio/pcm24.h"
#include "audio/sound_file_handle.h"
#include "capture/capture_error.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <array>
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
constexpr size_t bytesPerFrame = 6;

// Frames as a 24-bit stereo WAV stores them: little-endian samples, left then right.
void pack(const float* left, const float* right, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
        const auto l = static_cast<uint32_t>(pcm24(left[i]));
        const auto r = static_cast<uint32_t>(pcm24(right[i]));
        unsigned char* frame = out + bytesPerFrame * i;
        frame[0] = static_cast<unsigned char>(l);
        frame[1] = static_cast<unsigned char>(l >> 8);
        frame[2] = static_cast<unsigned char>(l >> 16);
        frame[3] = static_cast<unsigned char>(r);
        frame[4] = static_cast<unsigned char>(r >> 8);
        frame[5] = static_cast<unsigned char>(r >> 16);
    }
}

} // namespace

void writeWav(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames, int fs) {
    SF_INFO info{};
    info.samplerate = fs;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_FILE;
    errno = 0;
    SoundFileHandle handle(sf_open(file.c_str(), SFM_WRITE, &info));
    if (!handle) throw CaptureError::file(failureStatus(errno));

    // The samples are converted here rather than by libsndfile, which wraps values above full scale, and
    // one chunk is converted on the second core while the one before it is written.
    std::array<std::vector<unsigned char>, 2> packed;
    for (auto& buffer : packed) buffer.resize(bytesPerFrame * std::min(frames, chunkFrames));
    const auto packChunk = [&](size_t start) {
        pack(channels[0].data() + start, channels[1].data() + start, std::min(chunkFrames, frames - start),
             packed[(start / chunkFrames) % 2].data());
    };
    const auto writeChunk = [&](size_t start) {
        const auto bytes = static_cast<sf_count_t>(bytesPerFrame * std::min(chunkFrames, frames - start));
        errno = 0;
        if (sf_write_raw(handle.get(), packed[(start / chunkFrames) % 2].data(), bytes) != bytes)
            throw CaptureError::file(failureStatus(errno));
    };
    if (frames > 0) packChunk(0);
    for (size_t start = 0; start < frames; start += chunkFrames) {
        const size_t next = start + chunkFrames;
        if (next < frames)
            DSP::WorkPool::shared().inParallel([&] { writeChunk(start); }, [&] { packChunk(next); });
        else
            writeChunk(start);
    }

    // Closing writes the final header; a failure there is a failed write too.
    errno = 0;
    if (sf_close(handle.release()) != 0) throw CaptureError::file(failureStatus(errno));
}

} // namespace AudioIO
