#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "audio/stereo_samples.h"
#include "dsp/song_storage.h"
#include "dsp/work_pool.h"

#include <algorithm>

namespace AudioIO {

namespace {
// Samples per read, whatever the channel count: a damaged header may claim a thousand channels.
constexpr int64_t chunkSamples = 131072;
} // namespace

ChannelBuffer read(const std::filesystem::path& file, int64_t start, int64_t count) {
    ChannelBuffer out;
    readInto(file, start, count, out);
    return out;
}

namespace {

// Reads up to `count` frames from frame `from` into the two channels of `out`, from index `at` on, and
// returns how many arrived. A compressed file can hold more frames than bytes: then the room grows as the
// frames come (which moves the storage). `chunkRead` is called with the frames filled so far after each
// chunk.
size_t readRange(AudioFileReader& reader, int64_t from, int64_t count, ChannelBuffer& out, size_t at,
                 const std::function<void(size_t filled)>& chunkRead) {
    const int channels = reader.channels();
    const int64_t chunkFrames = std::max<int64_t>(1, chunkSamples / channels);
    std::vector<float> chunk(static_cast<size_t>(chunkFrames) * static_cast<size_t>(channels));
    reader.seek(from);
    size_t filled = at;
    for (int64_t m = 0; m < count;) {
        const int64_t want = std::min(chunkFrames, count - m);
        const size_t needed = filled + static_cast<size_t>(want);
        if (needed > out[0].size()) {
            // Room set aside is taken a chunk at a time; beyond it, the room doubles.
            const size_t whole = at + static_cast<size_t>(count);
            const size_t grown =
                needed <= out[0].capacity() ? needed : std::min(std::max(2 * out[0].size(), needed), whole);
            DSP::resizeForSong(out[0], grown);
            DSP::resizeForSong(out[1], grown);
        }
        const int64_t got = reader.read(chunk.data(), want);
        if (got == 0) break;
        splitStereo(chunk.data(), channels, static_cast<size_t>(got), out[0].data() + filled,
                    out[1].data() + filled);
        filled += static_cast<size_t>(got);
        m += got;
        if (chunkRead) chunkRead(filled);
    }
    return filled - at;
}

// From this length on, a range whose room is set aside whole is read as two halves at once.
constexpr int64_t halvedFrames = 65536;

} // namespace

void readInto(const std::filesystem::path& file, int64_t start, int64_t count, ChannelBuffer& out,
              const std::function<void(size_t frames)>& arrived) {
    AudioFileReader reader(file);
    out.resize(2);
    const int64_t n = std::min(reader.frames() - std::max<int64_t>(start, 0), count);
    if (n <= 0 || start < 0) {
        out[0].clear();
        out[1].clear();
        return;
    }

    // Memory for what the file can hold, not for what its header claims: a damaged header may claim
    // billions of frames over a few megabytes. A take's song is read whole, so that memory is song
    // storage; storage too small is given back first rather than copied into larger.
    const auto room = static_cast<size_t>(std::min(n, reader.bytesOnDisk()));
    const bool storageStays = room == static_cast<size_t>(n);
    const bool halved = storageStays && !arrived && n >= halvedFrames;
    for (auto& channel : out) {
        if (channel.capacity() < room) channel = {};
        if (halved) {
            DSP::resizeForSong(channel, room);
        } else {
            // Filled as the frames come: fresh pages are found then, on the way, instead of all before the
            // first frame, so a thread that follows the reading is not kept waiting.
            DSP::reserveForSong(channel, room);
            channel.clear();
        }
    }

    size_t filled = 0;
    if (halved) {
        // The second half by a reader of its own on the second core: the time goes into the system's copy
        // out of the page cache and the split into channels, which two cores share.
        const int64_t half = n / 2;
        size_t got[2] = {};
        DSP::WorkPool::shared().inParallel([&] { got[0] = readRange(reader, start, half, out, 0, {}); },
                                           [&] {
                                               AudioFileReader second(file);
                                               got[1] = readRange(second, start + half, n - half, out,
                                                                  static_cast<size_t>(half), {});
                                           });
        // A file shorter than its header ends inside the first half, or in the second.
        filled = got[0] == static_cast<size_t>(half) ? got[0] + got[1] : got[0];
    } else {
        filled = readRange(reader, start, n, out, 0, storageStays ? arrived : std::function<void(size_t)>{});
    }
    // A file shorter than its header gives fewer frames than the room set aside.
    out[0].resize(filled);
    out[1].resize(filled);
    if (arrived && !storageStays) arrived(filled);
}

} // namespace AudioIO
