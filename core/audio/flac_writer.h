#pragma once

#include "audio/export_writers.h"
#include "audio/sound_file_handle.h"

#include <filesystem>
#include <vector>

namespace AudioIO {

// A 24-bit stereo FLAC written a stretch at a time by libsndfile, and started over when what was written
// turns out not to be the song (the mastering hands a song over this way). Its samples are exactly those
// of the WAV export: the same conversion to 24 bits comes before the lossless coding. Throws
// CaptureError::file with a negative errno (-EIO when libsndfile gives no reason) when the file cannot be
// written; a writer that is not finished leaves its file incomplete, for its owner to remove.
class FlacWriter : public ExportSink {
  public:
    // Replaces any file at the location. `tagRoom` bytes are held free in the metadata, so that tags of
    // that size (flacTagRoom()) are later written in place.
    FlacWriter(std::filesystem::path file, int sampleRate, size_t tagRoom = 0);

    // Appends frames [begin, end) of the first two channels.
    void add(const ChannelBuffer& song, size_t begin, size_t end) override;
    // Empties the file, which is then written again from its first frame.
    void restart() override;
    // Codes what is left and closes the file.
    void finish() override;

  private:
    void open();

    std::filesystem::path file_;
    int sampleRate_;
    size_t tagRoom_;
    SoundFileHandle handle_;
    std::vector<int32_t> interleaved_;
    bool empty_ = true; // no frame was written since the file was opened
};

} // namespace AudioIO
