#include "audio/sndfile_backend.h"

#include "audio/audio_file_error.h"
#include "audio/read_at.h"
#include "audio/sound_file_handle.h"
#include "audio/whole_frames_view.h"

#include <algorithm>
#include <optional>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// libsndfile reads through these, at a position of its own, the whole-frames view of a WAV, RF64 or CAF
// file where there is one (see whole_frames_view.h), else the file as it is.
struct DescriptorStream {
    int descriptor;
    std::optional<WholeFramesView> view;
    sf_count_t position = 0;
};

sf_count_t streamLength(void* stream) {
    const auto& s = *static_cast<DescriptorStream*>(stream);
    if (s.view) return s.view->length;
    struct stat status = {};
    return fstat(s.descriptor, &status) == 0 ? status.st_size : -1;
}

sf_count_t streamSeek(sf_count_t offset, int whence, void* stream) {
    auto& s = *static_cast<DescriptorStream*>(stream);
    const sf_count_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? streamLength(stream) : 0;
    if (base < 0 || base + offset < 0) return -1;
    return s.position = base + offset;
}

sf_count_t streamRead(void* buffer, sf_count_t count, void* stream) {
    auto& s = *static_cast<DescriptorStream*>(stream);
    const auto size = static_cast<size_t>(count);
    const size_t done = s.view ? s.view->read(s.descriptor, s.position, buffer, size)
                               : readAt(s.descriptor, s.position, buffer, size);
    s.position += static_cast<sf_count_t>(done);
    return static_cast<sf_count_t>(done);
}

sf_count_t streamWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t streamTell(void* stream) {
    return static_cast<DescriptorStream*>(stream)->position;
}

SF_VIRTUAL_IO descriptorIo{streamLength, streamSeek, streamRead, streamWrite, streamTell};

class SndfileBackend final : public AudioFileReader::Backend {
  public:
    SndfileBackend(std::unique_ptr<DescriptorStream> stream, SoundFileHandle file, const SF_INFO& info)
        : stream_(std::move(stream)), file_(std::move(file)), info_(info), frames_(info.frames) {
        if (frames_ >= 0 && frames_ != SF_COUNT_MAX) return;
        // No length in the file (an Ogg stream cut short has no last page to take it from): count it.
        frames_ = SF_COUNT_MAX;
        std::vector<float> scratch(size_t{4096} * static_cast<size_t>(info.channels));
        int64_t counted = 0;
        for (int64_t n; (n = read(scratch.data(), 4096)) > 0;) counted += n;
        frames_ = counted;
        seek(0);
    }

    int64_t frames() const override { return frames_; }
    double sampleRate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }

    void seek(int64_t frame) override {
        const int64_t target = std::min(frame, frames_);
        if (sf_seek(file_.get(), target, SEEK_SET) >= 0) {
            position_ = target;
            return;
        }
        // A compressed file cut short may fail to seek anywhere near its cut, and its decoder is then lost:
        // it is opened again and walked from the start instead, and its data ends where the walk does.
        const std::string failed = sf_strerror(file_.get());
        file_.reset();
        stream_->position = 0;
        SF_INFO info{};
        file_.reset(sf_open_virtual(&descriptorIo, SFM_READ, &info, stream_.get()));
        if (!file_) throw AudioFileError(failed);
        position_ = 0;
        std::vector<float> scratch(size_t{4096} * static_cast<size_t>(info_.channels));
        while (position_ < target)
            if (read(scratch.data(), std::min<int64_t>(4096, target - position_)) == 0) break;
        if (position_ < target) frames_ = position_;
    }

    int64_t read(float* interleaved, int64_t count) override {
        const int64_t wanted = std::clamp<int64_t>(frames_ - position_, 0, count);
        const sf_count_t got = sf_readf_float(file_.get(), interleaved, wanted);
        if (got < wanted && sf_error(file_.get()) != SF_ERR_NO_ERROR) {
            // A compressed file cut short (a download that stopped, a writer killed) fails in its last,
            // unfinished frame: once samples came out, the data ends where the decoder stopped. An error
            // before any sample means the file holds no audio to speak of.
            if (position_ + got == 0) throw AudioFileError(sf_strerror(file_.get()));
            frames_ = position_ + got;
        }
        position_ += got;
        return got;
    }

  private:
    std::unique_ptr<DescriptorStream> stream_; // read by file_, so declared first and closed last
    SoundFileHandle file_;
    SF_INFO info_;
    int64_t frames_;
    int64_t position_ = 0;
};

} // namespace

std::unique_ptr<AudioFileReader::Backend> openWithSndfile(int descriptor, std::string& error) {
    auto stream = std::make_unique<DescriptorStream>(DescriptorStream{descriptor, std::nullopt});
    stream->view = wholeFramesView(descriptor, streamLength(stream.get()));
    SF_INFO info{};
    SoundFileHandle file(sf_open_virtual(&descriptorIo, SFM_READ, &info, stream.get()));
    if (!file) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // MPEG audio that the sniffing before missed (junk before its first frame) is FFmpeg's too: one
    // decoder for every MP3, with no message of ours.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return nullptr;
    if (info.channels < 1 || info.samplerate < 1) {
        error = "The file declares no channels or no sample rate.";
        return nullptr;
    }

    try {
        return std::make_unique<SndfileBackend>(std::move(stream), std::move(file), info);
    } catch (const AudioFileError& countingFailed) {
        error = countingFailed.what();
        return nullptr;
    }
}
