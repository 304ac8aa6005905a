#include "audio/wav_writer.h"

#include "audio/export_writers.h"
#include "audio/pcm24.h"
#include "capture/capture_error.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sndfile.h>

namespace AudioIO {

namespace {

constexpr size_t chunkFrames = 65536;
constexpr size_t bytesPerFrame = 6;

// Frames as a 24-bit stereo WAV stores them: little-endian samples, left then right. `out` has one byte
// more than the frames need. The samples are converted a block at a time in vector instructions, then
// each is stored as four bytes whose last one the next store overwrites: two stores a frame instead of six.
void pack(const float* left, const float* right, size_t count, unsigned char* out) {
    constexpr size_t block = 1024;
    std::array<int32_t, block> l, r;
    for (size_t begin = 0; begin < count; begin += block) {
        const size_t n = std::min(block, count - begin);
        for (size_t i = 0; i < n; ++i) l[i] = pcm24(left[begin + i]);
        for (size_t i = 0; i < n; ++i) r[i] = pcm24(right[begin + i]);
        unsigned char* frames = out + bytesPerFrame * begin;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t leftBytes = std::bit_cast<uint32_t>(l[i]);
            const uint32_t rightBytes = std::bit_cast<uint32_t>(r[i]);
            static_assert(std::endian::native == std::endian::little,
                          "samples are stored as they lie in memory");
            std::memcpy(frames + bytesPerFrame * i, &leftBytes, 4);
            std::memcpy(frames + bytesPerFrame * i + 3, &rightBytes, 4);
        }
    }
}

} // namespace

WavWriter::WavWriter(std::filesystem::path file, int sampleRate)
    : file_(std::move(file)), sampleRate_(sampleRate) {
    open();
}

void WavWriter::open() {
    SF_INFO info{};
    info.samplerate = sampleRate_;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_FILE;
    errno = 0;
    handle_.reset(sf_open(file_.c_str(), SFM_WRITE, &info));
    if (!handle_) throw CaptureError::file(soundFileFailure(errno));
}

void WavWriter::add(const ChannelBuffer& song, size_t begin, size_t end) {
    // The samples are converted here rather than by libsndfile, which wraps values above full scale. A
    // chunk is converted on the second core while the one before it, of this call or the one before, is
    // written.
    for (size_t start = begin; start < end; start += chunkFrames) {
        const size_t frames = std::min(chunkFrames, end - start);
        std::vector<unsigned char>& packing = packed_[packing_];
        packing.resize(bytesPerFrame * frames + 1);
        const auto packChunk = [&] {
            pack(song[0].data() + start, song[1].data() + start, frames, packing.data());
        };
        if (pendingBytes_ > 0)
            DSP::WorkPool::shared().inParallel([&] { writePending(); }, packChunk);
        else
            packChunk();
        pendingBytes_ = bytesPerFrame * frames;
        packing_ ^= 1;
    }
}

void WavWriter::writePending() {
    const auto bytes = static_cast<sf_count_t>(pendingBytes_);
    errno = 0;
    if (sf_write_raw(handle_.get(), packed_[packing_ ^ 1].data(), bytes) != bytes)
        throw CaptureError::file(soundFileFailure(errno));
    pendingBytes_ = 0;
}

void WavWriter::restart() {
    // Opening the file again for writing empties it.
    pendingBytes_ = 0;
    handle_.reset();
    open();
}

void WavWriter::finish() {
    if (pendingBytes_ > 0) writePending();
    // Closing writes the final header; a failure there is a failed write too.
    errno = 0;
    if (sf_close(handle_.release()) != 0) throw CaptureError::file(soundFileFailure(errno));
}

void writeWav(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate) {
    WavWriter writer(file, sampleRate);
    writer.add(channels, 0, frames);
    writer.finish();
}

std::unique_ptr<ExportSink> openWavSink(const std::filesystem::path& file, int sampleRate, const SongTags*) {
    return std::make_unique<WavWriter>(file, sampleRate);
}

} // namespace AudioIO
