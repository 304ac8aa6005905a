#pragma once

#include "strings/regular_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

// An audio file opened for reading: libsndfile for what it knows (WAV, CAF, FLAC, Ogg), FFmpeg for the
// rest (MP3, M4A/AAC among them). Only a regular file is opened, without ever waiting on the way. Samples
// arrive as 32-bit float, full scale +-1.0, interleaved with channels() samples per frame. Every failure
// throws AudioFileError with the library's message.
class AudioFileReader {
  public:
    explicit AudioFileReader(const std::filesystem::path& file);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Length in frames as the file declares it, before anything is decoded. A WAV, RF64 or CAF file counts
    // the whole frames it holds, whatever its header says; a length the file does not declare, or an MP3
    // length (an estimate in its own header), is counted by decoding.
    int64_t frames() const;
    double sampleRate() const;
    int channels() const;
    // The file's size: a bound for memory set aside before reading (no frame of any format takes less
    // than a byte, save in compressed streams), never a length.
    int64_t bytesOnDisk() const;

    // The next read starts at this frame.
    void seek(int64_t frame);
    // Reads up to `count` frames into `interleaved` (room for count * channels() floats) and returns how
    // many arrived: fewer only at the end of the file.
    int64_t read(float* interleaved, int64_t count);

    class Backend {
      public:
        virtual ~Backend() = default;
        virtual int64_t frames() const = 0;
        virtual double sampleRate() const = 0;
        virtual int channels() const = 0;
        virtual void seek(int64_t frame) = 0;
        virtual int64_t read(float* interleaved, int64_t count) = 0;
    };

  private:
    std::optional<RegularFile> file_; // read by backend_, so declared first and closed last
    std::unique_ptr<Backend> backend_;
};
