#include "audio/song_render.h"

#include "audio/audio_io.h"
#include "dsp/followed_count.h"
#include "dsp/loudness.h"
#include "dsp/loudness_meter.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <functional>
#include <system_error>

namespace {

void readFaded(const std::filesystem::path& take, int64_t start, int64_t end, double sampleRate,
               ChannelBuffer& song) {
    AudioIO::readInto(take, start, end - start, song);
    DSP::fade(song, sampleRate);
}

// readFaded() with `follow(from, to)` called on the second core for every stretch of frames read and faded
// for good, as they come in, so that what is done with them costs no time of its own. The fade ramps are
// those of the whole range: the fade-in is applied as soon as its frames are there, and the frames of the
// fade-out wait for the end. `follow` sees only frames readInto() announced, whose storage stays where it
// is. False when the take held fewer frames than the range (a damaged file): `follow` then saw only a
// part of the song.
bool readFadedFollowed(const std::filesystem::path& take, int64_t start, int64_t end, double sampleRate,
                       ChannelBuffer& song, const std::function<void(size_t from, size_t to)>& follow) {
    const auto expected = static_cast<size_t>(std::max<int64_t>(0, end - start));
    const DSP::FadeRamps ramps = DSP::fadeRamps(expected, sampleRate);
    DSP::FollowedCount settled; // frames read and faded for good
    bool whole = false;
    DSP::WorkPool::shared().inParallel(
        [&] {
            settled.produce([&] {
                bool headFaded = false;
                AudioIO::readInto(take, start, end - start, song, [&](size_t frames) {
                    if (frames < ramps.in) return;
                    if (!headFaded) DSP::fadeIn(song, ramps.in);
                    headFaded = true;
                    settled.publish(std::min(frames, expected - ramps.out));
                });
                whole = song[0].size() == expected && expected > 0;
                if (!whole) {
                    settled.fail();
                    return;
                }
                DSP::fadeOut(song, expected, ramps.out);
                settled.publish(expected);
            });
        },
        [&] {
            for (size_t seen = 0; seen < expected;) {
                const auto now = settled.waitBeyond(seen);
                if (!now) return;
                follow(seen, *now);
                seen = *now;
            }
        });
    return whole;
}

// readFaded() with the song's loudness measured as the frames come in. A take shorter than the range is
// read and measured again the plain way.
double readFadedMeasured(const std::filesystem::path& take, int64_t start, int64_t end, double sampleRate,
                         ChannelBuffer& song) {
    DSP::LoudnessMeter meter(2, sampleRate);
    const bool whole = readFadedFollowed(take, start, end, sampleRate, song, [&](size_t from, size_t to) {
        const float* const channels[] = {song[0].data() + from, song[1].data() + from};
        meter.add(channels, to - from);
    });
    if (whole) return meter.loudness();
    readFaded(take, start, end, sampleRate, song);
    return DSP::loudness(song, sampleRate);
}

void render(const std::filesystem::path& take, int64_t start, int64_t end, double sampleRate,
            const DSP::MasterSettings& settings, ChannelBuffer& song, DSP::MasteredSink* sink) {
    if (!settings.enabled) {
        // The sink writes the song while it is still read.
        if (sink && readFadedFollowed(take, start, end, sampleRate, song,
                                      [&](size_t from, size_t to) { sink->add(song, from, to); }))
            return;
        // A take shorter than the range: the song is written again from a plain reading.
        if (sink) sink->restart();
        readFaded(take, start, end, sampleRate, song);
        if (sink) sink->add(song, 0, song[0].size());
        return;
    }
    const double songLUFS = readFadedMeasured(take, start, end, sampleRate, song);
    // Mastering overwrites the song as it goes; a second pass over it starts again from the take.
    DSP::masterInPlace(
        song, sampleRate, settings,
        [&](ChannelBuffer& into) { readFaded(take, start, end, sampleRate, into); }, songLUFS, sink);
}

} // namespace

void renderSongToFile(const std::filesystem::path& take, int64_t start, int64_t end, double sampleRate,
                      const DSP::MasterSettings& settings, ExportFormat format,
                      const std::filesystem::path& file, ChannelBuffer& song, const SongTags* tags) {
    try {
        const ExportFormatRow& row = exportFormatRow(format);
        if (row.openSink) {
            // Written while the song is rendered.
            const auto sink = row.openSink(file, static_cast<int>(sampleRate), tags);
            render(take, start, end, sampleRate, settings, song, sink.get());
            sink->finish();
        } else {
            render(take, start, end, sampleRate, settings, song, nullptr);
            AudioIO::write(file, song, sampleRate, format);
        }
        if (tags) {
            // The loudness of what was written, for the file types that carry a gain for players.
            SongTags written = *tags;
            if (row.tagsLoudness && !song.empty() && !song[0].empty())
                written.loudness = DSP::loudness(song, sampleRate);
            writeTags(file, format, written);
        }
    } catch (...) {
        // Half a file is of use to no one. Only a plain file can be one this call began; whatever else
        // stands in its place (a folder) is not ours to remove.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ignored)))
            std::filesystem::remove(file, ignored);
        throw;
    }
}
