#pragma once

#include "dsp/channel_buffer.h"
#include "dsp/master.h"

#include <filesystem>
#include <memory>

struct SongTags;

// The writers of the export's file types (export_format.h puts each in its row). Each takes the first
// `frames` samples of the first two channels, replaces any file at the location, and throws
// CaptureError::file with a negative errno or FFmpeg status.
namespace AudioIO {

using SongWriter = void (*)(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
                            int sampleRate);

void writeWav(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate);
void writeM4a(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate);
void writeFlac(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
               int sampleRate);
void writeOpus(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
               int sampleRate);
void writeMp3(const std::filesystem::path& file, const ChannelBuffer& channels, size_t frames,
              int sampleRate);

// A file written a stretch at a time while its song is rendered.
class ExportSink : public DSP::MasteredSink {
  public:
    // Completes the file.
    virtual void finish() = 0;
};

// Opens a sink for a file at `sampleRate`, which `tags` (when given) are later written into.
using SinkOpener = std::unique_ptr<ExportSink> (*)(const std::filesystem::path& file, int sampleRate,
                                                   const SongTags* tags);

std::unique_ptr<ExportSink> openWavSink(const std::filesystem::path& file, int sampleRate,
                                        const SongTags* tags);
std::unique_ptr<ExportSink> openFlacSink(const std::filesystem::path& file, int sampleRate,
                                         const SongTags* tags);

} // namespace AudioIO
