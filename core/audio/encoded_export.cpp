#include "audio/export_writers.h"
#include "audio/ffmpeg_module.h"
#include "capture/capture_error.h"

#include <cerrno>

namespace AudioIO {

namespace {

void writeEncoded(const FfmpegEncoding& encoding, const std::filesystem::path& file,
                  const ChannelBuffer& channels, size_t frames, int sampleRate) {
    std::string error;
    const FfmpegCodecs* codecs = ffmpegCodecs(error);
    // An export fails with a status, not a text: a module that cannot be loaded is a library that cannot
    // be accessed.
    if (!codecs) throw CaptureError::file(-ELIBACC);
    if (const int status =
            codecs->writeEncoded(encoding, file, channels[0].data(), channels[1].data(), frames, sampleRate);
        status < 0)
        throw CaptureError::file(status);
}

} // namespace

void writeM4a(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate) {
    writeEncoded(m4aEncoding, file, channels, frames, sampleRate);
}

void writeOpus(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
               int sampleRate) {
    writeEncoded(opusEncoding, file, channels, frames, sampleRate);
}

void writeMp3(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate) {
    writeEncoded(mp3Encoding, file, channels, frames, sampleRate);
}

} // namespace AudioIO
