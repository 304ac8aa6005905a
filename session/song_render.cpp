#include "session/song_render.h"

#include "audio/audio_io.h"
#include "audio/wav_writer.h"
#include "dsp/loudness.h"
#include "dsp/loudness_meter.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace {

void readFaded(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
               ChannelBuffer& song) {
    AudioIO::readInto(take, start, end - start, song);
    DSP::fade(song, fs);
}

// How far the reading has come, for the meter that follows it.
class Arrival {
  public:
    enum class State { reading, whole, abandoned };

    // Frames [0, frames) are read and faded for good.
    void settle(const ChannelBuffer& song, size_t frames) {
        const std::lock_guard lock(mutex_);
        if (frames <= settled_) return;
        left_ = song[0].data();
        right_ = song[1].data();
        settled_ = frames;
        changed_.notify_all();
    }
    void end(State state) {
        const std::lock_guard lock(mutex_);
        state_ = state;
        changed_.notify_all();
    }

    // Measures the frames as they settle; false when the reading was abandoned.
    bool follow(DSP::LoudnessMeter& meter) {
        for (size_t seen = 0;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return settled_ > seen || state_ != State::reading; });
            if (state_ == State::abandoned) return false;
            if (settled_ == seen) return true;
            const size_t now = settled_;
            const float* const channels[] = {left_ + seen, right_ + seen};
            lock.unlock();
            meter.add(channels, now - seen);
            seen = now;
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t settled_ = 0;
    State state_ = State::reading;
    const float* left_ = nullptr;
    const float* right_ = nullptr;
};

// readFaded() with the song's loudness measured on the second core as the frames come in, so that the
// measuring costs no time of its own. The fade ramps are those of the whole range: the fade-in is applied
// as soon as its frames are there, and the frames of the fade-out wait for the end. A take shorter than
// the range (a damaged file) is read and measured again the plain way.
double readFadedMeasured(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
                         ChannelBuffer& song) {
    const auto expected = static_cast<size_t>(std::max<int64_t>(0, end - start));
    const DSP::FadeRamps ramps = DSP::fadeRamps(expected, fs);
    Arrival arrival;
    double songLUFS = DSP::nothingToMeasure;
    bool whole = false;
    DSP::WorkPool::shared().inParallel(
        [&] {
            try {
                bool headFaded = false;
                AudioIO::readInto(take, start, end - start, song, [&](size_t frames) {
                    if (frames < ramps.in) return;
                    if (!headFaded) DSP::fadeIn(song, ramps.in);
                    headFaded = true;
                    arrival.settle(song, std::min(frames, expected - ramps.out));
                });
                whole = song[0].size() == expected && expected > 0;
                if (whole) {
                    DSP::fadeOut(song, expected, ramps.out);
                    arrival.settle(song, expected);
                }
            } catch (...) {
                arrival.end(Arrival::State::abandoned);
                throw;
            }
            arrival.end(whole ? Arrival::State::whole : Arrival::State::abandoned);
        },
        [&] {
            DSP::LoudnessMeter meter(2, fs);
            if (arrival.follow(meter)) songLUFS = meter.loudness();
        });
    if (whole) return songLUFS;
    readFaded(take, start, end, fs, song);
    return DSP::loudness(song, fs);
}

void render(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
            const DSP::MasterSettings& settings, ChannelBuffer& song, DSP::MasteredSink* sink) {
    if (!settings.enabled) {
        readFaded(take, start, end, fs, song);
        if (sink) sink->add(song, 0, song[0].size());
        return;
    }
    const double songLUFS = readFadedMeasured(take, start, end, fs, song);
    // Mastering overwrites the song as it goes; a second pass over it starts again from the take.
    DSP::masterInPlace(
        song, fs, settings, [&](ChannelBuffer& into) { readFaded(take, start, end, fs, into); }, songLUFS,
        sink);
}

} // namespace

void renderSongToFile(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
                      const DSP::MasterSettings& settings, ExportFormat format,
                      const std::filesystem::path& file, ChannelBuffer& song) {
    try {
        if (format != ExportFormat::wav) {
            render(take, start, end, fs, settings, song, nullptr);
            AudioIO::write(file, song, fs, format);
            return;
        }
        AudioIO::WavWriter writer(file, static_cast<int>(fs));
        render(take, start, end, fs, settings, song, &writer);
        writer.finish();
    } catch (...) {
        // Half a file is of use to no one. Only a plain file can be one this call began; whatever else
        // stands in its place (a folder) is not ours to remove.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ignored)))
            std::filesystem::remove(file, ignored);
        throw;
    }
}
