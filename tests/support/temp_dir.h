#pragma once

#include "dsp/channel_buffer.h"

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Writes planar channels with libsndfile in the given major format and subtype (SF_FORMAT_*). A title,
// when given, is set after the samples, where libsndfile writes it in a chunk behind them.
void writeSoundFile(const std::filesystem::path& file, const ChannelBuffer& channels, int sampleRate,
                    int format, const std::string& titleAfterSamples = {});

// `size` bytes of binary junk, the same for the same seed.
std::string randomBytes(size_t size, unsigned seed);

// Writes text (or any bytes) to a file.
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// A file's bytes.
std::string readBytes(const std::filesystem::path& file);
