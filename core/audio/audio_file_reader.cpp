#include "audio/audio_file_reader.h"

#include "audio/audio_file_error.h"
#include "audio/ffmpeg_module.h"
#include "audio/mpeg_audio_sniff.h"
#include "audio/sndfile_backend.h"

#include <string_view>
#include <sys/stat.h>

namespace {
// "path: what went wrong". Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on chains of +.
AudioFileError errorFor(const std::filesystem::path& file, std::string_view what,
                        std::string_view more = {}) {
    std::string text = file.string();
    text.append(":");
    for (const std::string_view part : {what, more})
        if (!part.empty()) text.append(" ").append(part);
    return AudioFileError(text);
}
} // namespace

AudioFileReader::AudioFileReader(const std::filesystem::path& file) {
    // A missing file, a folder or a FIFO is no format question: say so in the system's words instead of
    // letting two decoders guess (or wait forever for a FIFO's writer).
    std::string why;
    file_ = RegularFile::open(file, why);
    if (!file_) throw errorFor(file, why);
    const int descriptor = file_->descriptor();

    std::string sndfileError;
    if (!looksLikeMpegAudio(descriptor)) {
        backend_ = openWithSndfile(descriptor, sndfileError);
        if (backend_) return;
    }
    std::string moduleError;
    const FfmpegCodecs* ffmpeg = ffmpegCodecs(moduleError);
    if (!ffmpeg) throw errorFor(file, sndfileError, moduleError);
    try {
        backend_ = ffmpeg->open(descriptor, file);
    } catch (const AudioFileError& ffmpegError) {
        throw errorFor(file, sndfileError, ffmpegError.what());
    }
}

AudioFileReader::~AudioFileReader() = default;

int64_t AudioFileReader::frames() const {
    return backend_->frames();
}
double AudioFileReader::sampleRate() const {
    return backend_->sampleRate();
}
int AudioFileReader::channels() const {
    return backend_->channels();
}

int64_t AudioFileReader::bytesOnDisk() const {
    struct stat status = {};
    return fstat(file_->descriptor(), &status) == 0 ? status.st_size : 0;
}
void AudioFileReader::seek(int64_t frame) {
    backend_->seek(frame);
}
int64_t AudioFileReader::read(float* interleaved, int64_t count) {
    return backend_->read(interleaved, count);
}
