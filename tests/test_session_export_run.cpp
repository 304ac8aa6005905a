// "--export-run": a whole analysis and export of a take by a session, driven from the command line.

#include "audio/audio_file_reader.h"
#include "audio/export_format.h"
#include "dsp/loudness.h"
#include "support/ffmpeg_decoded.h"
#include "support/libebur128_reference.h"
#include "support/read_tags.h"
#include "support/run_program.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sndfile.h>

namespace {

// 1 s of silence, then three tones of 9, 10 and 11 s, each followed by 2 s of silence.
void writeThreeSongs(const std::filesystem::path& file) {
    std::vector<float> channel(48000, 0.0f);
    for (int song = 0; song < 3; ++song) {
        for (int j = 0; j < (9 + song) * 48000; ++j)
            channel.push_back(0.3f * static_cast<float>(std::sin(0.06 * j * (song + 1))));
        channel.insert(channel.end(), 2 * 48000, 0.0f);
    }
    writeSoundFile(file, {channel, channel}, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

class ExportRun : public testing::Test {
  protected:
    ProgramResult run(const std::vector<std::string>& arguments) {
        return runTidemark(arguments, {{"XDG_CONFIG_HOME", (dir / "config").string()},
                                       {"XDG_CACHE_HOME", (dir / "cache").string()},
                                       {"HOME", (dir / "home").string()}});
    }
    TempDir dir;
};

TEST_F(ExportRun, AnalysesAndExportsEverySong) {
    writeThreeSongs(dir / "take.wav");
    const auto result = run({"--export-run", (dir / "take.wav").string(), (dir / "out").string()});
    ASSERT_EQ(result.status, 0) << result.out;
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("EXPORTRUN recordings=3 wanted=")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("s phase=done exported=3")) << lines[0];
    // wanted: the three songs with their lead-in and tails, about 30 s in all.
    const double wanted = std::stod(lines[0].substr(lines[0].find("wanted=") + 7));
    EXPECT_NEAR(wanted, 30.5, 0.5);

    std::set<std::string> names;
    for (const auto& folder : std::filesystem::directory_iterator(dir / "out"))
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            names.insert(file.path().filename());
            EXPECT_GT(AudioFileReader(file.path()).frames(), 9 * 48000);
        }
    EXPECT_EQ(names, (std::set<std::string>{"Recording 1.wav", "Recording 2.wav", "Recording 3.wav"}));
    // No mark names a song: title, track, date and software only.
    for (const auto& folder : std::filesystem::directory_iterator(dir / "out")) {
        const FileTags tags = tagLibTags(folder.path() / "Recording 2.wav");
        EXPECT_EQ(tags.title, "Recording 2");
        EXPECT_EQ(tags.artist, "");
        EXPECT_EQ(tags.album, "");
        EXPECT_EQ(tags.track, "2/3");
        EXPECT_EQ(tags.software, "Tidemark " TIDEMARK_VERSION);
    }
}

// Runs in the same minute add to its folder, also two at once: every song of each is there, whole, under
// a name of its own, and nothing is left half written.
TEST_F(ExportRun, RunsIntoOneFolderAtOnceAndAfterEachOtherKeepEverySong) {
    writeThreeSongs(dir / "take.wav");
    const auto exportRun = [&] {
        return run({"--export-run", (dir / "take.wav").string(), (dir / "out").string()});
    };
    auto first = std::async(std::launch::async, exportRun);
    auto second = std::async(std::launch::async, exportRun);
    for (auto* result : {&first, &second})
        EXPECT_TRUE(result->get().out.ends_with("s phase=done exported=3\n"));
    EXPECT_TRUE(exportRun().out.ends_with("s phase=done exported=3\n"));

    std::multiset<int64_t> lengths;
    for (const auto& folder : std::filesystem::directory_iterator(dir / "out"))
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            EXPECT_NE(file.path().filename().string()[0], '.') << file.path();
            lengths.insert(AudioFileReader(file.path()).frames() / 48000);
        }
    // Each run's three songs of 9, 10 and 11 s (and the fraction of a second around each).
    EXPECT_EQ(lengths, (std::multiset<int64_t>{9, 9, 9, 10, 10, 10, 11, 11, 11}));
}

// A download that stopped at four fifths: the first two songs are whole and exported; the two seconds
// left of the third are too short for a song.
TEST_F(ExportRun, ACompressedTakeCutShortExportsWhatItHolds) {
    writeThreeSongs(dir / "take.wav");
    for (const std::vector<std::string>& codec :
         {std::vector<std::string>{"-c:a", "aac", "-movflags", "+faststart", "take.m4a"},
          std::vector<std::string>{"-c:a", "flac", "take.flac"}}) {
        const auto whole = dir / codec.back();
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-i", (dir / "take.wav").string()};
        command.insert(command.end(), codec.begin(), codec.end() - 1);
        command.push_back(whole.string());
        ASSERT_EQ(runProgram(command).status, 0);
        std::filesystem::resize_file(whole, std::filesystem::file_size(whole) * 4 / 5);
        const auto result = run({"--export-run", whole.string(), (dir / codec.back()).string() + ".out"});
        EXPECT_EQ(result.status, 0) << codec.back() << ": " << result.out;
        EXPECT_EQ(result.err, "") << codec.back();
        EXPECT_TRUE(result.out.ends_with("s phase=done exported=2\n")) << codec.back() << ": " << result.out;
    }
}

// The saved file names name the songs; "--names" names them for one run and is not saved.
TEST_F(ExportRun, SongsTakeTheSavedNamesOrThoseOfTheRun) {
    writeThreeSongs(dir / "take.wav");
    writeBytes(dir / "marks.tsv", "100\tAC/DC: Live\tBand\n"
                                  "112\tSecond\tOther\t240\n"
                                  "124.5\tThird\n");
    const auto config = dir / "config" / "Orvane" / "Tidemark.conf";
    std::filesystem::create_directories(config.parent_path());
    writeBytes(config, "[General]\nfileNames=\"[{artist} - ]{title}\"\n");
    const struct {
        std::vector<std::string> names;
        std::set<std::string> files;
    } cases[] = {
        {{}, {"Band - AC-DC- Live.wav", "Other - Second.wav", "Third.wav"}},
        {{"--names", "{artist|Unknown}/{track:02} {title}"},
         {"Band/01 AC-DC- Live.wav", "Other/02 Second.wav", "Unknown/03 Third.wav"}},
    };
    int run = 0;
    for (const auto& [names, files] : cases) {
        const auto out = dir / ("out" + std::to_string(++run));
        std::vector<std::string> arguments{"--export-run",
                                           (dir / "take.wav").string(),
                                           out.string(),
                                           "--titles",
                                           (dir / "marks.tsv").string(),
                                           "--titles-origin",
                                           "99"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        const auto result = runTidemark(arguments, {{"XDG_CONFIG_HOME", (dir / "config").string()},
                                                    {"XDG_CACHE_HOME", (dir / "cache").string()},
                                                    {"HOME", (dir / "home").string()}});
        ASSERT_EQ(result.status, 0) << result.out;
        const auto folders = std::filesystem::directory_iterator(out);
        ASSERT_NE(folders, std::filesystem::directory_iterator());
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folders->path()))
            if (entry.is_regular_file()) written.insert(entry.path().lexically_relative(folders->path()));
        EXPECT_EQ(written, files);
    }
    EXPECT_EQ(readBytes(config).find("track:02"), std::string::npos);
}

// The songs of a take named and tagged by a marks file, as the app names them from the player, in the
// format the user chose last; an unknown stored format is WAV, as in the app. Without a folder, the
// export goes to the temporary folder.
TEST_F(ExportRun, TitleMarksNameAndTagTheSongsInTheStoredFormat) {
    writeThreeSongs(dir / "take.wav");
    ASSERT_EQ(runProgram({"touch", "-d", "2022-11-30 08:00", (dir / "take.wav").string()}).status, 0);
    writeBytes(dir / "marks.tsv", "100\tAC/DC: Live — 東京\tBand\n"
                                  "112\tSecond\tOther\t240\n"
                                  "124.5\tThird\n");
    const std::string software = "Tidemark " TIDEMARK_VERSION;
    const std::pair<std::string, FileTags> expected[] = {
        {"AC-DC- Live — 東京", {"AC/DC: Live — 東京", "Band", "", "1/3", "2022-11-30", software, "", ""}},
        {"Second", {"Second", "Other", "", "2/3", "2022-11-30", software, "", ""}},
        {"Third", {"Third", "", "", "3/3", "2022-11-30", software, "", ""}},
    };
    for (const auto& [stored, extension] : {std::pair{"flac", "flac"},
                                            {"m4a", "m4a"},
                                            {"wav", "wav"},
                                            {"opus", "opus"},
                                            {"mp3", "mp3"},
                                            {"ogg", "wav"}}) {
        SCOPED_TRACE(stored);
        std::filesystem::create_directories(dir / "config" / "Orvane");
        writeBytes(dir / "config" / "Orvane" / "Tidemark.conf",
                   std::string("[General]\nformat=") + stored + "\n");
        const auto out = dir / (std::string("out-") + stored);
        std::filesystem::create_directories(out);
        const auto result = runTidemark({"--export-run", (dir / "take.wav").string(), "--titles",
                                         (dir / "marks.tsv").string(), "--titles-origin", "99"},
                                        {{"XDG_CONFIG_HOME", (dir / "config").string()},
                                         {"XDG_CACHE_HOME", (dir / "cache").string()},
                                         {"HOME", (dir / "home").string()},
                                         {"TMPDIR", out.string()}});
        ASSERT_EQ(result.status, 0) << result.out;
        EXPECT_TRUE(result.out.ends_with("s phase=done exported=3\n")) << result.out;
        const auto folders = std::filesystem::directory_iterator(out);
        ASSERT_NE(folders, std::filesystem::directory_iterator());
        const auto folder = folders->path();
        for (const auto& [name, tags] : expected) {
            const auto file = folder / (name + "." + extension);
            EXPECT_EQ(tagLibTags(file), tags) << file;
            EXPECT_EQ(ffprobeTags(file), tags) << file;
        }
    }
}

// Every format's songs, decoded by FFmpeg, are the WAV export's to the millisecond and within 0.2 LU, and
// the lossy coding keeps the true peak at most -0.5 dBTP.
TEST_F(ExportRun, EveryFormatDecodesToTheLengthAndLoudnessOfTheWavExport) {
    writeThreeSongs(dir / "take.wav");
    const auto exportAs = [&](const ExportFormatRow& row) {
        SCOPED_TRACE(row.raw);
        std::filesystem::create_directories(dir / "config" / "Orvane");
        writeBytes(dir / "config" / "Orvane" / "Tidemark.conf",
                   "[General]\nformat=" + std::string(row.raw) + "\n");
        const auto out = dir / ("out-" + std::string(row.raw));
        const auto result = run({"--export-run", (dir / "take.wav").string(), out.string()});
        EXPECT_TRUE(result.out.ends_with("s phase=done exported=3\n")) << result.out;
        std::map<std::string, ChannelBuffer> songs;
        for (const auto& folder : std::filesystem::directory_iterator(out))
            for (const auto& file : std::filesystem::directory_iterator(folder)) {
                EXPECT_EQ(file.path().extension(), "." + std::string(row.extension));
                songs[file.path().stem()] = ffmpegDecoded(file.path());
            }
        EXPECT_EQ(songs.size(), 3u);
        return songs;
    };
    const auto reference = exportAs(exportFormatRow(ExportFormat::wav));
    for (const ExportFormatRow& row : exportFormats) {
        SCOPED_TRACE(row.raw);
        const auto songs = row.format == ExportFormat::wav ? reference : exportAs(row);
        for (const auto& [name, song] : songs) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(reference.contains(name));
            const ChannelBuffer& wav = reference.at(name);
            // A millisecond (Opus is always 48 kHz, as the take is here). FFmpeg's command line leaves part
            // of the padding of an M4A's last AAC packet, which the edit list hides from other readers.
            const double tolerance = row.format == ExportFormat::m4a ? 1024 : 48;
            EXPECT_NEAR(static_cast<double>(song[0].size()), static_cast<double>(wav[0].size()), tolerance);
            EXPECT_NEAR(DSP::loudness(song, 48000), DSP::loudness(wav, 48000), 0.2);
            EXPECT_LE(DSP::truePeakDB(song), -0.5);
        }
    }
}

// What a user's script sees of every format: a take of three songs named by a marks file that gives each
// its artist, album and cover, exported with "--export-run"; FFmpeg decodes every file to the length
// "--analyze" gives its song and libebur128 measures the loudness target on it, and ffprobe reads its
// tags and its attached picture.
TEST_F(ExportRun, MarksWithAlbumAndCoverTagEveryFormatAsFFmpegReadsIt) {
    writeThreeSongs(dir / "take.wav");
    ASSERT_EQ(runProgram({"touch", "-d", "2024-03-09 21:00", (dir / "take.wav").string()}).status, 0);
    const auto marksFolder = dir / "marks";
    std::filesystem::create_directories(marksFolder / "art");
    for (const auto& [codec, file] :
         {std::pair{"mjpeg", marksFolder / "art" / "tide.jpg"}, {"png", dir / "field.png"}})
        ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=64x64",
                              "-frames:v", "1", "-f", "image2", "-c:v", codec, file.string()})
                      .status,
                  0);
    // Relative covers are found beside the marks file, wherever the program runs.
    writeBytes(marksFolder / "marks.tsv",
               "100\tHigh Water\tThe Tides\t\tTidal Songs\tart/tide.jpg\n"
               "112\tLow Water\tThe Tides\t240\tField Recordings\t" +
                   (dir / "field.png").string() +
                   "\n"
                   "124.5\tSlack Water\tOther Shore\t\tTidal Songs\tart/tide.jpg\n");
    const std::vector<std::string> marks{"--titles", (marksFolder / "marks.tsv").string(), "--titles-origin",
                                         "99"};

    std::vector<std::string> analyze{"--analyze", (dir / "take.wav").string()};
    analyze.insert(analyze.end(), marks.begin(), marks.end());
    const auto analysed = runTidemark(analyze);
    ASSERT_EQ(analysed.status, 0) << analysed.out;
    std::map<std::string, double> lengths;
    for (const auto& line : linesOf(analysed.out))
        if (line.starts_with("SONG "))
            lengths[line.substr(line.find("name=") + 5)] = std::stod(line.substr(line.find("len=") + 4));
    ASSERT_EQ(lengths.size(), 3u) << analysed.out;

    const std::string software = "Tidemark " TIDEMARK_VERSION;
    const std::pair<std::string, FileTags> expected[] = {
        {"High Water",
         {"High Water", "The Tides", "Tidal Songs", "1/3", "2024-03-09", software, "image/jpeg"}},
        {"Low Water",
         {"Low Water", "The Tides", "Field Recordings", "2/3", "2024-03-09", software, "image/png"}},
        {"Slack Water",
         {"Slack Water", "Other Shore", "Tidal Songs", "3/3", "2024-03-09", software, "image/jpeg"}},
    };
    // Frames a decoded song may differ from its analysed length: the length is printed to the millisecond,
    // and FFmpeg's command line leaves part of the padding of an M4A's last AAC packet.
    const struct {
        const char* format;
        double tolerance;
    } formats[] = {{"wav", 48}, {"m4a", 1024}, {"flac", 48}, {"opus", 48}, {"mp3", 48}};
    ASSERT_EQ(std::size(formats), exportFormats.size());
    for (const auto& [format, tolerance] : formats) {
        SCOPED_TRACE(format);
        std::filesystem::create_directories(dir / "config" / "Orvane");
        writeBytes(dir / "config" / "Orvane" / "Tidemark.conf",
                   std::string("[General]\nformat=") + format + "\n");
        const auto out = dir / (std::string("out-") + format);
        std::vector<std::string> arguments{"--export-run", (dir / "take.wav").string(), out.string()};
        arguments.insert(arguments.end(), marks.begin(), marks.end());
        const auto result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.out;
        const auto folders = std::filesystem::directory_iterator(out);
        ASSERT_NE(folders, std::filesystem::directory_iterator());
        for (const auto& [name, tags] : expected) {
            const auto file = folders->path() / (name + "." + format);
            SCOPED_TRACE(file);
            EXPECT_EQ(ffprobeTags(file), tags);
            const ChannelBuffer decoded = ffmpegDecoded(file);
            EXPECT_NEAR(static_cast<double>(decoded[0].size()), lengths.at(name) * 48000, tolerance);
            EXPECT_NEAR(libebur128Loudness(decoded, 48000), -14, 0.5);
        }
    }
}

TEST_F(ExportRun, ATakeWithoutSongsIsNoRecording) {
    writeSoundFile(dir / "silent.wav", {std::vector<float>(480000), std::vector<float>(480000)}, 48000,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeBytes(dir / "empty.wav", "");
    for (const std::string file : {"silent.wav", "missing.wav", "empty.wav"}) {
        const auto result = run({"--export-run", (dir / file).string(), (dir / "out").string()});
        EXPECT_EQ(result.status, 2) << file;
        EXPECT_EQ(result.out, "EXPORTRUN no recordings found\n") << file;
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << file;
    }
}

TEST_F(ExportRun, AFolderThatCannotBeMadeLeavesTheSessionShortOfDone) {
    writeThreeSongs(dir / "take.wav");
    writeBytes(dir / "file", "not a folder");
    const auto result = run({"--export-run", (dir / "take.wav").string(), (dir / "file").string()});
    EXPECT_EQ(result.status, 3);
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0], "EXPORTRUN failed Export failed (Not a directory)");
    EXPECT_TRUE(lines[1].ends_with("s phase=review exported=0")) << lines[1];
}

// A disk too small for the songs: said before anything is written, with the room the export needs.
TEST_F(ExportRun, ADiskTooSmallIsToldBeforeAnythingIsWritten) {
    SmallDisk disk("1m");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    writeThreeSongs(dir / "take.wav");
    const auto result = run({"--export-run", (dir / "take.wav").string(), (disk / "out").string()});
    EXPECT_EQ(result.status, 3);
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_TRUE(lines[0].starts_with("EXPORTRUN failed Not enough free space: this export needs "))
        << lines[0];
    EXPECT_TRUE(lines[1].ends_with("s phase=review exported=0")) << lines[1];
    EXPECT_FALSE(std::filesystem::exists(disk / "out"));
}

} // namespace
