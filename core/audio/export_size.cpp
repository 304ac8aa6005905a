#include "audio/export_size.h"

#include "audio/m4a_writer.h"

#include <algorithm>

namespace AudioIO {

namespace {

// Headers, the text tags (which a user's long names make long) and the FLAC seek table.
constexpr uint64_t perFileAllowance = 64 << 10;

// 24-bit stereo.
constexpr uint64_t pcmBytesPerFrame = 6;

// The AAC encoder keeps close to its bit rate over a song but spends more on dense passages; a quarter
// more covers them.
constexpr double aacBitRateHeadroom = 1.25;

} // namespace

uint64_t exportedSizeBound(ExportFormat format, int64_t frames, double sampleRate, uint64_t coverBytes) {
    const auto wholeFrames = static_cast<uint64_t>(std::max<int64_t>(frames, 0));
    const uint64_t pcm = wholeFrames * pcmBytesPerFrame;
    uint64_t audio = pcm;
    switch (format) {
    case ExportFormat::wav:
        break;
    case ExportFormat::flac:
        // FLAC falls back to verbatim samples where it cannot compress, plus a header per frame of a few
        // thousand samples: never more than 1/256 above the samples themselves.
        audio = pcm + pcm / 256;
        break;
    case ExportFormat::m4a:
        audio = static_cast<uint64_t>(static_cast<double>(wholeFrames) / std::max(sampleRate, 1.0) *
                                      static_cast<double>(m4aBitRate) / 8 * aacBitRateHeadroom);
        break;
    }
    return audio + perFileAllowance + coverBytes;
}

} // namespace AudioIO
