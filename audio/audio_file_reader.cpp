#include "audio/audio_file_reader.h"

#include "audio/audio_file_error.h"
#include "audio/ffmpeg_backend.h"
#include "audio/sndfile_backend.h"

#include <string_view>
#include <system_error>

namespace {
// "path: what went wrong". Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on chains of +.
AudioFileError errorFor(const std::filesystem::path& file, std::string_view what, std::string_view more = {}) {
    std::string text = file.string();
    text.append(": ").append(what);
    if (!more.empty()) text.append(" ").append(more);
    return AudioFileError(text);
}
} // namespace

AudioFileReader::AudioFileReader(const std::filesystem::path& file) {
    // A missing file or a folder is no format question: say so in the system's words instead of letting
    // two decoders guess.
    std::error_code status;
    const auto type = std::filesystem::status(file, status).type();
    if (status) throw errorFor(file, status.message());
    if (type == std::filesystem::file_type::directory)
        throw errorFor(file, std::make_error_code(std::errc::is_a_directory).message());

    std::string sndfileError;
    backend_ = openWithSndfile(file, sndfileError);
    if (backend_) return;
    try {
        backend_ = openWithFfmpeg(file);
    } catch (const AudioFileError& ffmpegError) {
        throw errorFor(file, sndfileError, ffmpegError.what());
    }
}

AudioFileReader::~AudioFileReader() = default;

int64_t AudioFileReader::frames() const { return backend_->frames(); }
double AudioFileReader::sampleRate() const { return backend_->sampleRate(); }
int AudioFileReader::channels() const { return backend_->channels(); }
void AudioFileReader::seek(int64_t frame) { backend_->seek(frame); }
int64_t AudioFileReader::read(float* interleaved, int64_t count) { return backend_->read(interleaved, count); }
