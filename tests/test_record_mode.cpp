// "--record" in the private audio session: takes from what other programs play into the real PipeWire
// graph, titles from a real mpv, files read back by FFmpeg, TagLib and libsndfile.

#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "dsp/loudness.h"
#include "support/background_program.h"
#include "support/media_player.h"
#include "support/private_bus.h"
#include "support/read_tags.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A folder that does not exist counts as empty. The iterator promises no order, so callers rely on
// the number of files, or on there being just one.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

// Gives each test its own folders through environment variables, and the helpers to start a
// recording, read its report and check that nothing is left behind. The variables are set in the
// test process itself, before any program is started.
class RecordMode : public testing::Test {
  protected:
    RecordMode() {
        // The window's settings, work folder and export folder, and the temporary folder the take goes to,
        // all of this test's own, so that what is left in them can be checked.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setenv("TIDEMARK_EXPORT_DIR", (dir / "default-export").c_str(), 1);
        std::filesystem::create_directories(dir / "tmp");
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
    // Runs before dir is destroyed, so the variables stop naming the folders before these go.
    ~RecordMode() override {
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TIDEMARK_EXPORT_DIR", "TMPDIR"})
            unsetenv(variable);
    }

    // Fixes the source to the system's sound; the options follow it, and the export folder is
    // passed among them as a plain argument.
    std::unique_ptr<BackgroundProgram> startRecord(const std::vector<std::string>& options) {
        std::vector<std::string> command{TIDEMARK_BINARY, "--record", "--source", "system"};
        command.insert(command.end(), options.begin(), options.end());
        return std::make_unique<BackgroundProgram>(command);
    }

    // Its lines until the last, "RECORD done", which must come within `timeout`, and its exit status.
    static std::pair<std::vector<std::string>, int> finish(BackgroundProgram& program,
                                                           std::chrono::seconds timeout) {
        std::vector<std::string> lines;
        // One deadline for all lines together, not for each: with a timeout of 60 s, a line that
        // arrives after 50 s leaves 10 s for the rest.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (lines.empty() || !lines.back().starts_with("RECORD done")) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const auto line = left.count() > 0 ? program.readLine(left) : std::nullopt;
            // No line in the time left gives status -1, which no test expects, and the lines so
            // far, so that a failure message can show how far the program came.
            if (!line) return {lines, -1}; // the destructor ends it
            lines.push_back(*line);
        }
        // The program is waited for only after its last line has been seen.
        return {lines, program.wait()};
    }

    // A tone of `seconds` then `pause` of silence, tagged with `title`, made by the FFmpeg command line.
    std::filesystem::path toneFile(const std::string& title, double seconds, double pause) {
        // With 9 and 1 the file lasts 10 s: nine of tone, one of silence. The title also names the
        // file and is part of the artist, so each song's tags differ.
        const auto file = dir / (title + ".flac");
        const auto result =
            runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=330:sample_rate=48000:duration=" + std::to_string(seconds) +
                            ",volume=0.5,apad=pad_dur=" + std::to_string(pause),
                        "-ac", "2", "-metadata", "title=" + title, "-metadata", "artist=Tester " + title,
                        "-metadata", "album=Test Album", file.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        return file;
    }

    // Nothing of a take is left: neither its private folder nor anything in the window's work folder.
    void expectNoTakeLeft() {
        // is_empty needs the folder to exist, which the constructor sees to. The cache folder may
        // never have been made, and filesIn accepts that.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << "a take folder was left behind";
        EXPECT_TRUE(filesIn(dir / "cache").empty()) << "the window's work folder was touched";
    }

    TempDir dir;
};

// The whole journey without a window: three songs from a real player, ended by the silence after them.
TEST_F(RecordMode, ThreeSongsFromAPlayerAreExportedMasteredAndTaggedWhenTheSilenceEnds) {
    if (mpvMprisPlugin().empty()) GTEST_SKIP() << "mpv's MPRIS plugin is not installed";
    std::vector<std::filesystem::path> songs;
    // The second of silence after each song is shorter than the three that end the take, so the
    // gaps between songs do not stop it; only the quiet after the last one does.
    for (const std::string title : {"One", "Two", "Three"}) songs.push_back(toneFile(title, 9, 1));
    const auto out = dir / "out";
    const auto record = startRecord({"--stop-after-silence", "3", "--format", "flac", out.string()});
    // The player may start only after this line, or the beginning of the first song could be
    // missed.
    ASSERT_EQ(record->readLine(20s), "RECORD started source=system");
    const auto mpv = startMpv(songs, false);
    const auto [lines, status] = finish(*record, 120s);
    ASSERT_EQ(status, 0) << testing::PrintToString(lines);

    const std::vector<std::string> expected{"RECORD sound", "RECORD stopped silence", "RECORD song 1 \"One\"",
                                            "RECORD song 2 \"Two\"", "RECORD song 3 \"Three\""};
    ASSERT_GE(lines.size(), expected.size() + 4);
    EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 5), expected);
    EXPECT_EQ(lines.back(), "RECORD done 3 files");
    const auto files = filesIn(out);
    ASSERT_EQ(files.size(), 3);
    const char* titles[] = {"One", "Two", "Three"};
    for (size_t i = 0; i < 3; ++i) {
        const std::filesystem::path file = lines[5 + i].substr(std::string("RECORD exported ").size());
        EXPECT_EQ(file.filename(), std::string(titles[i]) + ".flac");
        // The songs sit one folder below the one given on the command line, hence the parent of
        // the parent.
        EXPECT_EQ(file.parent_path().parent_path(), out);
        const FileTags tags = ffprobeTags(file);
        EXPECT_EQ(tags.title, titles[i]) << file;
        EXPECT_EQ(tags.artist, std::string("Tester ") + titles[i]) << file;
        EXPECT_EQ(tags.album, "Test Album") << file;
        EXPECT_EQ(tags.track, std::to_string(i + 1) + "/3") << file;
        EXPECT_EQ(tagLibTags(file).title, titles[i]) << file;
        // Mastered: brought to the standard loudness, whatever the player's level.
        const auto audio = AudioIO::read(file, 0, AudioFileReader(file).frames());
        EXPECT_NEAR(DSP::loudness(audio, 48000), -14, 0.5) << file;
    }
    expectNoTakeLeft();
}

// What ends a take early: the duration with sound too short for a song, nothing at all, a signal.
TEST_F(RecordMode, TwoSecondsOfSoundAreTooShortForASongAndExportNothing) {
    // The tone is longer than the two seconds recorded, so it is the duration that ends the take
    // and not the end of the sound.
    const auto tone = toneFile("tone", 4, 0);
    const auto record = startRecord({"--for", "2s", (dir / "out").string()});
    ASSERT_EQ(record->readLine(20s), "RECORD started source=system");
    // runProgram returns only when the player has ended, so it gets its own thread while finish
    // reads the lines.
    std::thread player([&] { runProgram({"pw-play", tone.string()}); });
    const auto [lines, status] = finish(*record, 60s);
    // Must come before any assertion that can leave the test: destroying a thread that is still
    // joinable ends the whole process.
    player.join();
    // Status 2 means that the take ran but no song came of it; a folder that cannot be used gives
    // 3 and a bad command line gives 1.
    EXPECT_EQ(status, 2) << testing::PrintToString(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"RECORD sound", "RECORD stopped duration",
                                               "RECORD failed The recording was shorter than 8 seconds",
                                               "RECORD done 0 files"}));
    EXPECT_TRUE(filesIn(dir / "out").empty());
    expectNoTakeLeft();
}

// Without sound there is no "RECORD sound" line, and the reason differs from the one for a take
// that is too short. The duration is given as a bare "1", without a unit.
TEST_F(RecordMode, NothingPlayingUntilTheEndRecordsNothing) {
    const auto record = startRecord({"--for", "1", (dir / "out").string()});
    ASSERT_EQ(record->readLine(20s), "RECORD started source=system");
    // It runs beside the window, which can still start and take its name.
    EXPECT_FALSE(busNameTaken("com.orvane.Tidemark"));
    const auto [lines, status] = finish(*record, 60s);
    EXPECT_EQ(status, 2) << testing::PrintToString(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RECORD stopped duration",
                         "RECORD failed Nothing was recorded: the computer was not playing any sound",
                         "RECORD done 0 files"}));
    EXPECT_TRUE(filesIn(dir / "out").empty());
    expectNoTakeLeft();
}

TEST_F(RecordMode, ASignalMidTakeStopsItAndExportsWhatWasRecorded) {
    // Nine seconds, just above the eight that a recording needs to count as a song.
    const auto tone = toneFile("tone", 9, 0);
    for (const int signal : {SIGTERM, SIGINT}) {
        // Each signal gets its own export folder, so the second round does not find the file of
        // the first.
        const auto out = dir / ("out-" + std::to_string(signal));
        const auto record = startRecord({out.string()});
        ASSERT_EQ(record->readLine(20s), "RECORD started source=system");
        // Here the player is waited for, so the signal comes after the whole tone has been played.
        // Neither a duration nor a silence limit was given, so nothing but the signal ends the
        // take.
        ASSERT_EQ(runProgram({"pw-play", tone.string()}).status, 0);
        record->sendSignal(signal);
        const auto [lines, status] = finish(*record, 60s);
        EXPECT_EQ(status, 0) << testing::PrintToString(lines);
        ASSERT_EQ(lines.size(), 5) << testing::PrintToString(lines);
        EXPECT_EQ(lines[1], "RECORD stopped signal");
        // The tone's title tag is not used: pw-play plays the file without announcing a title, and
        // the song gets a numbered name instead.
        EXPECT_EQ(lines[2], "RECORD song 1 \"Recording 1\"");
        // Exactly one file is expected, so the order of filesIn does not matter; at() throws if
        // there is none.
        EXPECT_EQ(lines[3], "RECORD exported " + filesIn(out).at(0).string());
        EXPECT_EQ(lines[4], "RECORD done 1 files");
        expectNoTakeLeft();
    }
}

// Told before anything is recorded: a show recorded into a folder that cannot take it would be lost.
TEST_F(RecordMode, AFolderThatCannotBeWrittenIsToldBeforeRecording) {
    // A plain file stands where the parent folder should be. Creating a folder below it fails
    // whatever the user's rights, so the test also works as root, where a read-only folder would
    // not stop anything.
    writeBytes(dir / "file", "not a folder");
    const auto result = runTidemark({"--record", "--source", "system", (dir / "file" / "songs").string()});
    EXPECT_EQ(result.status, 3);
    // The whole output is compared, so a "RECORD started" line before the failure would break the
    // test.
    EXPECT_EQ(result.out, "RECORD failed Not a directory: " + (dir / "file" / "songs").string() +
                              "\nRECORD done 0 files\n");
    expectNoTakeLeft();
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string said; // after "RECORD usage: "
};

// Takes the folders and checks of RecordMode and adds a parameter, so that a refused command line
// is also shown to leave nothing behind.
class RecordUsage : public RecordMode, public testing::WithParamInterface<UsageCase> {};

TEST_P(RecordUsage, IsRefusedWithAClearMessageBeforeAnythingStarts) {
    std::vector<std::string> arguments{"--record"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto result = runTidemark(arguments);
    EXPECT_EQ(result.status, 1);
    // The message is all there is on standard output, and standard error stays empty: scripts need
    // to read one stream only.
    EXPECT_EQ(result.out, "RECORD usage: " + GetParam().said + "\n");
    EXPECT_EQ(result.err, "");
    expectNoTakeLeft();
}

// One mistake per row. An option at the end of the line has no value to quote, so its message
// stops before ", not". "-3" is taken as the value of the option before it, not as an option of
// its own.
INSTANTIATE_TEST_SUITE_P(
    BadArguments, RecordUsage,
    testing::Values(
        UsageCase{{"--for", "1h30m"},
                  "--for takes a duration such as 90s, 45m, 2h or 1:30:00, not \"1h30m\""},
        UsageCase{{"--for", "0"}, "--for takes a duration such as 90s, 45m, 2h or 1:30:00, not \"0\""},
        UsageCase{{"--for"}, "--for takes a duration such as 90s, 45m, 2h or 1:30:00"},
        UsageCase{{"--stop-after-silence", "-3"},
                  "--stop-after-silence takes a duration such as 90s, 45m, 2h or 1:30:00, not \"-3\""},
        UsageCase{{"--format", "ogg"}, "--format takes wav, m4a, flac, opus or mp3"},
        UsageCase{{"--source", "microphone"}, "--source takes system or browsers"},
        UsageCase{{"--names"}, "--names takes a template such as \"{artist}/{track:02} {title}\""},
        UsageCase{{"--names", "../{title}"},
                  "--names \"../{title}\": A folder cannot be empty, start with / or be .."},
        UsageCase{{"--names", "{genre}"}, "--names \"{genre}\": Unknown field {genre}"},
        UsageCase{{"--bogus"}, "unknown option \"--bogus\""},
        UsageCase{{"/tmp/a", "/tmp/b"}, "one folder only, not also \"/tmp/b\""}));

} // namespace
