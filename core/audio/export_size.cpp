#include "audio/export_size.h"

#include <algorithm>
#include <cmath>

namespace AudioIO {

namespace {

// Headers, the text tags (which a user's long names make long) and the FLAC seek table.
constexpr uint64_t perFileAllowance = 64 << 10;

// 24-bit stereo.
constexpr uint64_t pcmBytesPerFrame = 6;

} // namespace

uint64_t exportedSizeBound(ExportFormat format, int64_t frames, double sampleRate, uint64_t coverBytes) {
    const auto wholeFrames = static_cast<uint64_t>(std::max<int64_t>(frames, 0));
    const ExportFormatRow& row = exportFormatRow(format);
    const auto pcm = static_cast<double>(wholeFrames * pcmBytesPerFrame);
    const double seconds = static_cast<double>(wholeFrames) / std::max(sampleRate, 1.0);
    const double audio = pcm * row.pcmShare + seconds * static_cast<double>(row.boundBitRate) / 8;
    return static_cast<uint64_t>(std::ceil(audio)) + perFileAllowance + coverBytes;
}

} // namespace AudioIO
