#include "audio/flac_writer.h"

#include "audio/export_writers.h"
#include "audio/pcm24.h"
#include "audio/song_tags.h"
#include "capture/capture_error.h"

#include <algorithm>
#include <cerrno>
#include <sndfile.h>
#include <string>

namespace AudioIO {

namespace {

constexpr size_t chunkFrames = 16384;

// libsndfile's 0..1 for libFLAC's levels 0..8: level 4, whose files are a few tenths of a percent larger
// than those of libsndfile's own choice (5) and take a fifth less time to code.
constexpr double compressionLevel = 0.5;

// libsndfile takes integer samples at 32-bit full scale and keeps their upper 24 bits in a 24-bit FLAC.
constexpr int32_t toInt32Scale = 256;

} // namespace

FlacWriter::FlacWriter(std::filesystem::path file, int sampleRate, size_t tagRoom)
    : file_(std::move(file)), sampleRate_(sampleRate), tagRoom_(tagRoom) {
    open();
}

void FlacWriter::open() {
    empty_ = true;
    SF_INFO info{};
    info.samplerate = sampleRate_;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    errno = 0;
    handle_.reset(sf_open(file_.c_str(), SFM_WRITE, &info));
    if (!handle_) throw CaptureError::file(soundFileFailure(errno));
    double level = compressionLevel;
    sf_command(handle_.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
    // libsndfile writes no padding block, only the comments it is given; one comment of blanks holds the
    // room, which the tagging takes over.
    if (tagRoom_ > 0 &&
        sf_set_string(handle_.get(), SF_STR_COMMENT, std::string(tagRoom_, ' ').c_str()) != SF_ERR_NO_ERROR)
        throw CaptureError::file(-EIO);
}

void FlacWriter::add(const ChannelBuffer& song, size_t begin, size_t end) {
    // The samples are converted here rather than by libsndfile, which wraps values above full scale, and
    // by the WAV export's own rounding, so that both files hold the same samples.
    interleaved_.resize(2 * chunkFrames);
    for (size_t start = begin; start < end; start += chunkFrames) {
        const size_t frames = std::min(chunkFrames, end - start);
        for (size_t i = 0; i < frames; ++i) {
            interleaved_[2 * i] = pcm24(song[0][start + i]) * toInt32Scale;
            interleaved_[2 * i + 1] = pcm24(song[1][start + i]) * toInt32Scale;
        }
        errno = 0;
        if (sf_writef_int(handle_.get(), interleaved_.data(), static_cast<sf_count_t>(frames)) !=
            static_cast<sf_count_t>(frames))
            throw CaptureError::file(soundFileFailure(errno));
        empty_ = false;
    }
}

void FlacWriter::restart() {
    // Opening the file again for writing empties it.
    handle_.reset();
    open();
}

void FlacWriter::finish() {
    // libsndfile starts the stream with its first samples; a song of none still gets a file that says so.
    if (empty_) sf_command(handle_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    // The coder's last frame and the stream's length are written on closing; a failure there is a failed
    // write too.
    errno = 0;
    if (sf_close(handle_.release()) != 0) throw CaptureError::file(soundFileFailure(errno));
}

void writeFlac(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
               int sampleRate) {
    FlacWriter writer(file, sampleRate);
    writer.add(channels, 0, frames);
    writer.finish();
}

std::unique_ptr<ExportSink> openFlacSink(const std::filesystem::path& file, int sampleRate,
                                         const SongTags* tags) {
    return std::make_unique<FlacWriter>(file, sampleRate, tags ? flacTagRoom(*tags) : 0);
}

} // namespace AudioIO
