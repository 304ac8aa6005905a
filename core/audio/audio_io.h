#pragma once

#include "audio/export_format.h"
#include "dsp/channel_buffer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace AudioIO {

struct BlockPeaks {
    std::vector<float> peaks; // per block: largest absolute sample of the first two channels
    int64_t frames = 0;       // the file's declared length, not what was decoded
    double sampleRate = 0;
};

// One sequential pass over the file in chunks of 1024 blocks. Throws AudioFileError.
BlockPeaks blockPeaks(const std::filesystem::path& file, int blockFrames);

// Frames [start, start + count) as two channels of equal length (mono files give the same samples
// twice); empty channels when the range holds nothing. Throws AudioFileError.
ChannelBuffer read(const std::filesystem::path& file, int64_t start, int64_t count);
// read() into `out`, reusing the storage it has: one buffer can carry song after song. `arrived`, when
// given, is called with the number of frames in `out` so far as they come in, so that another thread can
// follow the reading. When the file can hold more frames than bytes (a compressed file), the storage may
// have to move on the way, and then it is called once, at the end.
void readInto(const std::filesystem::path& file, int64_t start, int64_t count, ChannelBuffer& out,
              const std::function<void(size_t frames)>& arrived = {});

// Writes two channels as 24-bit WAV, 256 kbit/s AAC in M4A or 24-bit FLAC. Throws CaptureError::file.
void write(const std::filesystem::path& file, const ChannelBuffer& channels, double sampleRate,
           ExportFormat format);

// A song name made fit to be a file name: separators and line breaks become "-", no leading dots or
// spaces (a name that begins with a dot is a hidden file), at most 120 user-perceived characters and at
// most `maxBytes` bytes of UTF-8, cut where a user-perceived character ends; "Song" when nothing is left.
std::string safeName(const std::string& name, size_t maxBytes = std::numeric_limits<size_t>::max());
// What safeName() makes of a piece of a name (an artist put into a file name), without a byte limit:
// empty when nothing is left.
std::string safeNamePiece(const std::string& piece);

} // namespace AudioIO
