/*
 * Forwards the program's virtual calls to the FFmpeg reader and the encoding writer, so that one
 * exported C symbol is enough to reach both.
 */
#include "audio/encoded_writer.h"
#include "audio/ffmpeg_backend.h"
#include "audio/ffmpeg_codecs.h"

namespace {

class FfmpegModuleCodecs final : public FfmpegCodecs {
  public:
    std::unique_ptr<AudioFileReader::Backend> open(int descriptor,
                                                   const std::filesystem::path& file) const override {
        return openWithFfmpeg(descriptor, file);
    }

    int writeEncoded(const FfmpegEncoding& encoding, const std::filesystem::path& file, const float* left,
                     const float* right, size_t frames, int sampleRate) const override {
        return writeEncodedFile(encoding, file, left, right, frames, sampleRate);
    }
};

} // namespace

extern "C" const FfmpegCodecs* tidemarkFfmpegCodecs() {
    // Holds no state of its own; callers borrow this one object and must not delete it.
    static const FfmpegModuleCodecs codecs;
    return &codecs;
}
