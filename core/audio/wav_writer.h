#pragma once

#include "audio/export_writers.h"
#include "audio/sound_file_handle.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace AudioIO {

// A 24-bit stereo WAV written a stretch at a time, and started over when what was written turns out not to
// be the song (the mastering hands a song over this way). Throws CaptureError::file with a negative errno
// when the file cannot be written; a writer that is not finished leaves its file incomplete, for its
// owner to remove.
class WavWriter : public ExportSink {
  public:
    // Replaces any file at the location.
    WavWriter(std::filesystem::path file, int sampleRate);

    // Appends frames [begin, end) of the first two channels.
    void add(const ChannelBuffer& song, size_t begin, size_t end) override;
    // Empties the file, which is then written again from its first frame.
    void restart() override;
    // Writes the header and closes the file.
    void finish() override;

  private:
    void open();
    // Writes the chunk that was packed last.
    void writePending();

    std::filesystem::path file_;
    int sampleRate_;
    SoundFileHandle handle_;
    std::array<std::vector<unsigned char>, 2> packed_; // one being packed while the other is written
    size_t packing_ = 0;                               // the one being packed
    size_t pendingBytes_ = 0;                          // of the other, packed and not yet written
};

} // namespace AudioIO
