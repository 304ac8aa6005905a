// Exported songs with their tags, as a user meets them:
//   - a 4-minute song exported as FLAC from the take on disk (read, fade, 24-bit FLAC, tags) against
//     FFmpeg's command line encoding the same 24-bit samples (`ffmpeg -i song.wav -c:a flac`), the two
//     timed in turns in one run;
//   - what tagging adds to a song's export in each format: the tags and a cover written into a finished
//     4-minute file, against the FLAC export of the same song end to end.
// Figures are noisy while other programs build on the machine.

#include "audio/audio_io.h"
#include "audio/flac_writer.h"
#include "audio/song_render.h"
#include "audio/song_tags.h"
#include "bench_processes.h"
#include "support/dsp_signals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double sampleRate = 48000;
constexpr double songSeconds = 240;
constexpr int rounds = 3;

const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tidemark-bench-tags";

void writeSound(const std::filesystem::path& file, const ChannelBuffer& song, int format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<float> interleaved(2 * song[0].size());
    for (size_t i = 0; i < song[0].size(); ++i) {
        interleaved[2 * i] = song[0][i];
        interleaved[2 * i + 1] = song[1][i];
    }
    sf_writef_float(out, interleaved.data(), static_cast<sf_count_t>(song[0].size()));
    sf_close(out);
}

// Runs a command that must succeed: a failure ends the benchmark.
void run(const std::vector<std::string>& command) {
    if (!runCommand(command).ok) throw std::runtime_error(command[0] + " failed");
}

// A picture of the size players write: a 600 x 600 JPEG.
CoverArt cover() {
    const auto file = folder / "cover.jpg";
    run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=600x600", "-frames:v",
         "1", "-q:v", "3", file.string()});
    auto art = readCoverArt(file);
    if (!art) throw std::runtime_error("no cover");
    return *art;
}

} // namespace

int main() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    // The take as the capture writes it (32-bit float CAF), and the same song as the 24-bit WAV the
    // command line starts from: both sides encode the same 24-bit samples.
    const ChannelBuffer song = Signals::song(Signals::SongKind::pop, sampleRate, songSeconds);
    const auto take = folder / "take.caf";
    writeSound(take, song, SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE);
    const auto wav24 = folder / "song.wav";
    writeSound(wav24, song, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ::sync();

    const SongTags tags{.title = "AC/DC: Live — 東京",
                        .artist = "Aria & the Marks",
                        .album = "Tides",
                        .track = 3,
                        .trackCount = 12,
                        .date = "2024-03-05",
                        .cover = cover()};
    const auto frames = static_cast<int64_t>(song[0].size());
    const DSP::MasterSettings unmastered{.enabled = false};

    double ours = 1e9, theirs = 1e9;
    ChannelBuffer buffer;
    for (int i = 0; i < rounds; ++i) {
        const auto ourFile = folder / ("tidemark-" + std::to_string(i) + ".flac");
        auto start = Clock::now();
        renderSongToFile(take, 0, frames, sampleRate, unmastered, ExportFormat::flac, ourFile, buffer, &tags);
        ours = std::min(ours, secondsSince(start));
        const auto theirFile = folder / ("ffmpeg-" + std::to_string(i) + ".flac");
        start = Clock::now();
        run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav24.string(), "-c:a", "flac",
             theirFile.string()});
        theirs = std::min(theirs, secondsSince(start));
        std::printf("FLAC sizes: ours %.1f MB, ffmpeg's %.1f MB\n",
                    static_cast<double>(std::filesystem::file_size(ourFile)) / 1e6,
                    static_cast<double>(std::filesystem::file_size(theirFile)) / 1e6);
        std::filesystem::remove(ourFile);
        std::filesystem::remove(theirFile);
        ::sync();
    }

    // Every round tags a fresh copy of a song as the export leaves it for tagging (a FLAC with room for
    // the tags), as the export tags its part file.
    double slowestTagging = 0;
    for (const ExportFormat format : allExportFormats) {
        const std::string extension(valueName(format));
        const auto exported = folder / ("song." + extension);
        if (format == ExportFormat::flac) {
            AudioIO::FlacWriter writer(exported, static_cast<int>(sampleRate), flacTagRoom(tags));
            writer.add(song, 0, song[0].size());
            writer.finish();
        } else {
            AudioIO::write(exported, song, sampleRate, format);
        }
        double fastest = 1e9;
        for (int i = 0; i < rounds; ++i) {
            const auto copy = folder / ("tagged." + extension);
            std::filesystem::copy_file(exported, copy, std::filesystem::copy_options::overwrite_existing);
            ::sync();
            const auto start = Clock::now();
            writeTags(copy, format, tags);
            fastest = std::min(fastest, secondsSince(start));
        }
        std::printf("tagging a 4-minute %-4s with a %zu kB cover  %8.2f ms\n", extension.c_str(),
                    tags.cover->bytes.size() / 1000, fastest * 1e3);
        slowestTagging = std::max(slowestTagging, fastest);
    }

    std::printf("4-minute FLAC export, end to end     %8.3f s\n", ours);
    std::printf("ffmpeg -c:a flac of the same samples %8.3f s\n", theirs);
    const double ratio = theirs / ours;
    printFigure("4-minute FLAC export vs ffmpeg -c:a flac, speed", ratio, "x", ">= 1x", ratio >= 1);
    // What tagging adds, against the export of the same song that it is part of: a user waits for the
    // export, and the tags should not be what they notice.
    const double taggingShare = 100 * slowestTagging / ours;
    printFigure("tagging a song's export (slowest format), share of the 4-minute FLAC export", taggingShare,
                " %", "<= 1 %", taggingShare <= 1);
    printFigure("tagging a song's export, slowest format", slowestTagging * 1e3, " ms", "", std::nullopt);
    std::filesystem::remove_all(folder);
    return 0;
}
