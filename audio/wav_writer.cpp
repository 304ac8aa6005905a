#include "audio/wav_writer.h"

#include "audio/export_writers.h"
#include "audio/pcm24.h"
#include "capture/capture_error.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <cerrno>
#include <sndfile.h>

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

WavWriter::WavWriter(std::filesystem::path file, int fs) : file_(std::move(file)), fs_(fs) {
    open();
}

void WavWriter::open() {
    SF_INFO info{};
    info.samplerate = fs_;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_FILE;
    errno = 0;
    handle_.reset(sf_open(file_.c_str(), SFM_WRITE, &info));
    if (!handle_) throw CaptureError::file(failureStatus(errno));
}

void WavWriter::add(const ChannelBuffer& song, size_t begin, size_t end) {
    const float* left = song[0].data() + begin;
    const float* right = song[1].data() + begin;
    const size_t frames = end - begin;
    // The samples are converted here rather than by libsndfile, which wraps values above full scale, and
    // one chunk is converted on the second core while the one before it is written.
    for (auto& buffer : packed_) buffer.resize(bytesPerFrame * std::min(frames, chunkFrames));
    const auto packChunk = [&](size_t start) {
        pack(left + start, right + start, std::min(chunkFrames, frames - start),
             packed_[(start / chunkFrames) % 2].data());
    };
    const auto writeChunk = [&](size_t start) {
        const auto bytes = static_cast<sf_count_t>(bytesPerFrame * std::min(chunkFrames, frames - start));
        errno = 0;
        if (sf_write_raw(handle_.get(), packed_[(start / chunkFrames) % 2].data(), bytes) != bytes)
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
}

void WavWriter::restart() {
    // Opening the file again for writing empties it.
    handle_.reset();
    open();
}

void WavWriter::finish() {
    // Closing writes the final header; a failure there is a failed write too.
    errno = 0;
    if (sf_close(handle_.release()) != 0) throw CaptureError::file(failureStatus(errno));
}

void writeWav(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames, int fs) {
    WavWriter writer(file, fs);
    writer.add(channels, 0, frames);
    writer.finish();
}

} // namespace AudioIO
