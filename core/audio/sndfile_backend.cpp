#include "audio/sndfile_backend.h"

#include "audio/audio_file_error.h"
#include "audio/sound_file_handle.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// libsndfile reads through these, at positions of its own, so that two openings of one descriptor (the
// file as its container says, then its samples alone) never disturb each other.
struct DescriptorStream {
    int descriptor;
    sf_count_t position = 0;
};

sf_count_t streamLength(void* stream) {
    struct stat status {};
    return fstat(static_cast<DescriptorStream*>(stream)->descriptor, &status) == 0 ? status.st_size : -1;
}

sf_count_t streamSeek(sf_count_t offset, int whence, void* stream) {
    auto& s = *static_cast<DescriptorStream*>(stream);
    const sf_count_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? streamLength(stream) : 0;
    if (base < 0 || base + offset < 0) return -1;
    return s.position = base + offset;
}

sf_count_t streamRead(void* buffer, sf_count_t count, void* stream) {
    auto& s = *static_cast<DescriptorStream*>(stream);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = pread(s.descriptor, static_cast<char*>(buffer) + done,
                                static_cast<size_t>(count - done), s.position + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    s.position += done;
    return done;
}

sf_count_t streamWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t streamTell(void* stream) {
    return static_cast<DescriptorStream*>(stream)->position;
}

SF_VIRTUAL_IO descriptorIo{streamLength, streamSeek, streamRead, streamWrite, streamTell};

// Bytes of one sample for the encodings whose frames all have the same size; 0 for the others.
int sampleBytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool isWaveOrCaf(int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64 ||
           container == SF_FORMAT_CAF;
}

// Whether the bytes at `at` open a chunk of the container (an identifier of four printable characters and
// a size that fits in the file) rather than more samples.
bool chunkStartsAt(DescriptorStream& stream, sf_count_t at, bool caf) {
    std::array<unsigned char, 12> header{};
    const sf_count_t headerBytes = caf ? 12 : 8;
    const sf_count_t length = streamLength(&stream);
    if (streamSeek(at, SEEK_SET, &stream) < 0 ||
        streamRead(header.data(), headerBytes, &stream) != headerBytes)
        return false;
    if (!std::all_of(header.begin(), header.begin() + 4,
                     [](unsigned char c) { return c >= 0x20 && c < 0x7F; }))
        return false;
    uint64_t size = 0;
    if (caf)
        for (int i = 4; i < 12; ++i) size = size << 8 | header[static_cast<size_t>(i)];
    else
        for (int i = 7; i >= 4; --i) size = size << 8 | header[static_cast<size_t>(i)];
    return size <= static_cast<uint64_t>(length - at - headerBytes);
}

class SndfileBackend final : public AudioFileReader::Backend {
  public:
    SndfileBackend(std::unique_ptr<DescriptorStream> stream, SoundFileHandle file, const SF_INFO& info,
                   int64_t frames)
        : stream_(std::move(stream)), file_(std::move(file)), info_(info), frames_(frames) {}

    int64_t frames() const override { return frames_; }
    double sampleRate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }

    void seek(int64_t frame) override {
        if (sf_seek(file_.get(), std::min(frame, frames_), SEEK_SET) < 0)
            throw AudioFileError(sf_strerror(file_.get()));
        position_ = std::min(frame, frames_);
    }

    int64_t read(float* interleaved, int64_t count) override {
        const int64_t wanted = std::clamp<int64_t>(frames_ - position_, 0, count);
        const sf_count_t got = sf_readf_float(file_.get(), interleaved, wanted);
        if (got < wanted && sf_error(file_.get()) != SF_ERR_NO_ERROR)
            throw AudioFileError(sf_strerror(file_.get()));
        position_ += got;
        return got;
    }

  private:
    std::unique_ptr<DescriptorStream> stream_; // read by file_, so declared first and closed last
    SoundFileHandle file_;
    SF_INFO info_;
    int64_t frames_;
    int64_t position_ = 0;
};

// A take cut short (a crash while writing, a full disk) holds samples beyond the length its header last
// recorded, or stops inside a frame. Whatever lies between the first sample and the end of the file is
// read, down to the last whole frame, unless another chunk follows the recorded samples.
std::optional<int64_t> framesHeldWhenTheHeaderMiscounts(DescriptorStream& stream, SNDFILE* file,
                                                        const SF_INFO& info, sf_count_t& dataOffset) {
    const int bytes = sampleBytes(info.format);
    if (!isWaveOrCaf(info.format) || bytes == 0 || !info.seekable) return std::nullopt;
    if (sf_seek(file, 0, SEEK_SET) != 0) return std::nullopt;
    dataOffset = stream.position;
    const sf_count_t frameBytes = sf_count_t{bytes} * info.channels;
    const int64_t held = (streamLength(&stream) - dataOffset) / frameBytes;
    if (held == info.frames) return std::nullopt;
    const sf_count_t recordedEnd = dataOffset + info.frames * frameBytes;
    const bool caf = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_CAF;
    // RIFF pads a chunk of odd length with one byte before the next.
    const bool chunkFollows = held > info.frames && (chunkStartsAt(stream, recordedEnd, caf) ||
                                                     (!caf && chunkStartsAt(stream, recordedEnd + 1, caf)));
    stream.position = dataOffset; // where libsndfile left it
    if (chunkFollows) return std::nullopt;
    return held;
}

int defaultEndianness(int format) {
    if (format & SF_FORMAT_ENDMASK) return format & SF_FORMAT_ENDMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_CAF ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
}

} // namespace

std::unique_ptr<AudioFileReader::Backend> openWithSndfile(int descriptor, std::string& error) {
    auto stream = std::make_unique<DescriptorStream>(DescriptorStream{descriptor});
    SF_INFO info{};
    SoundFileHandle file(sf_open_virtual(&descriptorIo, SFM_READ, &info, stream.get()));
    if (!file) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // MPEG audio that the sniffing before missed (junk before its first frame) is FFmpeg's too: one
    // decoder for every MP3, with no message of ours.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return nullptr;
    if (info.channels < 1 || info.samplerate < 1) {
        error = "The file declares no channels or no sample rate.";
        return nullptr;
    }

    sf_count_t dataOffset = 0;
    if (const auto held = framesHeldWhenTheHeaderMiscounts(*stream, file.get(), info, dataOffset)) {
        // The samples alone, as plain data of the same encoding from where the container puts them.
        file.reset();
        SF_INFO raw{};
        raw.samplerate = info.samplerate;
        raw.channels = info.channels;
        raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | defaultEndianness(info.format);
        stream->position = 0;
        file.reset(sf_open_virtual(&descriptorIo, SFM_READ, &raw, stream.get()));
        // The offset applies from the next seek on; reads before one would start at the container's header.
        if (file) sf_command(file.get(), SFC_SET_RAW_START_OFFSET, &dataOffset, sizeof dataOffset);
        if (!file || sf_error(file.get()) != SF_ERR_NO_ERROR || sf_seek(file.get(), 0, SEEK_SET) != 0) {
            error = sf_strerror(file.get());
            return nullptr;
        }
        return std::make_unique<SndfileBackend>(std::move(stream), std::move(file), info, *held);
    }

    int64_t frames = info.frames;
    if (frames < 0 || frames == SF_COUNT_MAX) {
        // No length in the file (an Ogg stream cut short has no last page to take it from): count it.
        std::vector<float> scratch(size_t{4096} * static_cast<size_t>(info.channels));
        frames = 0;
        for (sf_count_t n; (n = sf_readf_float(file.get(), scratch.data(), 4096)) > 0;) frames += n;
        if (sf_error(file.get()) != SF_ERR_NO_ERROR || sf_seek(file.get(), 0, SEEK_SET) != 0) {
            error = sf_strerror(file.get());
            return nullptr;
        }
    }
    return std::make_unique<SndfileBackend>(std::move(stream), std::move(file), info, frames);
}
