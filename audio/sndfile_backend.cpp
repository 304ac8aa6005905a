/*
 * Reads audio files through libsndfile behind the reader's backend interface. The open function
 * checks the file and hands the handle to a backend, which owns it from then on and closes it when
 * destroyed.
 */
#include "audio/sndfile_backend.h"

#include "audio/audio_file_error.h"

#include <sndfile.h>

namespace {

class SndfileBackend final : public AudioFileReader::Backend {
public:
    SndfileBackend(SNDFILE* handle, const SF_INFO& info) : handle_(handle), info_(info) {}
    ~SndfileBackend() override { sf_close(handle_); }

    int64_t frames() const override { return info_.frames; }
    double sampleRate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }

    void seek(int64_t frame) override {
        if (sf_seek(handle_, frame, SEEK_SET) < 0) throw AudioFileError(sf_strerror(handle_));
    }

    int64_t read(float* interleaved, int64_t count) override {
        const sf_count_t got = sf_readf_float(handle_, interleaved, count);
        // A short read at the end of the file is normal and returns what arrived; only one with an
        // error set on the handle throws.
        if (got < count && sf_error(handle_) != SF_ERR_NO_ERROR) throw AudioFileError(sf_strerror(handle_));
        return got;
    }

private:
    SNDFILE* handle_;
    SF_INFO info_;
};

} // namespace

std::unique_ptr<AudioFileReader::Backend> openWithSndfile(const std::filesystem::path& file, std::string& error) {
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (!handle) {
        // Without a handle, libsndfile keeps the reason for the failed open under the null handle.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "The file declares no channels or no sample rate.";
        // No backend owns the handle yet, so it is closed here.
        sf_close(handle);
        return nullptr;
    }
    return std::make_unique<SndfileBackend>(handle, info);
}
