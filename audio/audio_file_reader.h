#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

// An audio file opened for reading: libsndfile for what it knows (WAV, CAF, FLAC, Ogg, MP3), FFmpeg for
// the rest (M4A/AAC among them). Samples arrive as 32-bit float, full scale +-1.0, interleaved with
// channels() samples per frame. Every failure throws AudioFileError with the library's message.
class AudioFileReader {
public:
    explicit AudioFileReader(const std::filesystem::path& file);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Length in frames as the file declares it, before anything is decoded.
    int64_t frames() const;
    double sampleRate() const;
    int channels() const;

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
    std::unique_ptr<Backend> backend_;
};
