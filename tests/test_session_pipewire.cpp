// The session with its real services, in the private audio session: takes recorded from what other
// processes play into the PipeWire graph, titles from a real mpv, and a preview of this process's own.

#include "app/desktop_services.h"
#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "dsp/loudness.h"
#include "platform/pipewire_preview_player.h"
#include "session/session.h"
#include "support/dsp_signals.h"
#include "support/media_player.h"
#include "support/qt_events.h"
#include "support/read_tags.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QSettings>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>

namespace {

using Phase = Session::Phase;
// Frames per second of the audio this file synthesises and writes, so seconds times this value
// give a frame count: 2 s of silence are 96000 samples per channel. It is a double because the
// signal and loudness helpers take it as one; the file writer gets it cast to int.
constexpr double sampleRate = 48000;

// Gives each test a temporary directory for settings, cache and audio, and the steps the tests
// share. writeSongs makes a file, recordWhile wraps a start and a stop around whatever plays it,
// and runBeside runs the playing program without blocking the event loop that the session depends
// on.
class SessionPipeWire : public testing::Test {
  protected:
    SessionPipeWire() {
        ensureCoreApplication();
        // The path has to be set before a QSettings object is created, and tests build their
        // sessions only after this constructor. Stored settings of the user then neither influence
        // a test nor get changed by it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((dir / "config").string()));
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    }

    // Runs a program to its end while the event loop turns.
    static ProgramResult runBeside(const std::vector<std::string>& command) {
        // The flag is atomic because the worker thread sets it while this thread polls it. The
        // result needs no lock: it is read only after join().
        std::atomic<bool> ended = false;
        ProgramResult result;
        std::thread program([&] {
            result = runProgram(command);
            ended = true;
        });
        // The 120 s limit only how long events are turned. The join below still waits for the
        // program to end, since the thread writes to locals of this function.
        turnEventsUntil([&] { return ended.load(); }, 120);
        program.join();
        return result;
    }

    // Songs of the given shape, each followed by 2 s of silence, after 1 s of silence.
    std::filesystem::path writeSongs(const std::string& name, int count, double seconds) {
        // Two channels, each starting with 48000 zero samples. Three songs of 9 s therefore make a
        // file of 1 + 3 * (9 + 2) = 34 s.
        ChannelBuffer take(2, std::vector<float>(static_cast<size_t>(sampleRate)));
        for (int i = 0; i < count; ++i) {
            // The second song is of the quiet kind, so a take of several songs holds different
            // levels and the loudness check on the exports has something to even out.
            const auto song = Signals::song(i == 1 ? Signals::SongKind::quiet : Signals::SongKind::pop,
                                            sampleRate, seconds);
            for (int c = 0; c < 2; ++c) {
                // Song and silence are appended to both channels alike, which keeps the channels
                // the same length.
                take[c].insert(take[c].end(), song[c].begin(), song[c].end());
                take[c].insert(take[c].end(), static_cast<size_t>(2 * sampleRate), 0.0f);
            }
        }
        const auto file = dir / name;
        writeSoundFile(file, take, static_cast<int>(sampleRate), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        return file;
    }

    // Records from the system source while the callback plays, then waits for the analysis, so
    // that a caller finds the songs ready in the review. It returns void because googletest's
    // fatal assertions can be used only in functions that do. The callback must block until its
    // sound is over, because the stop follows half a second later.
    void recordWhile(Session& session, const std::function<void()> play) {
        session.settings().setSource(CaptureSource::system);
        session.startRecording(false);
        ASSERT_EQ(session.phase(), Phase::recording) << session.message().toStdString();
        play();
        // The condition is never true, so this turns events for the full half second, which leaves
        // time for the last of the sound to reach the take.
        turnEventsUntil([] { return false; }, 0.5);
        session.stopRecording();
        // The stop only begins the analysis. The wait ends on whatever phase follows, so the next
        // line must still check that it is the review and not, say, idle after a failure.
        ASSERT_TRUE(turnEventsUntil([&] { return session.phase() != Phase::analyzing; }, 60));
        ASSERT_EQ(session.phase(), Phase::review) << session.message().toStdString();
    }

    // Members are initialised before the constructor body runs, and that body already builds the
    // settings and cache paths from this one.
    TempDir dir;
};

// Records one take and exports it twice, as WAV and as M4A. Both rounds work on the same songs, so
// their boundaries are the reference for the length of either format.
TEST_F(SessionPipeWire, ATakeOfThreeSongsIsExportedSongBySongWithExactLengths) {
    const auto played = writeSongs("three.wav", 3, 9);
    Session session(desktopServices());
    recordWhile(session, [&] { ASSERT_EQ(runBeside({"pw-play", played.string()}).status, 0); });
    // The 2 s of silence that writeSongs puts after each song are what the analysis can split the
    // take at.
    ASSERT_EQ(session.review().songs().size(), 3);

    for (const auto format : {ExportFormat::wav, ExportFormat::m4a}) {
        session.settings().setFormat(format);
        // Each format gets a base directory of its own. The files are then looked up under the
        // folder the exporter reports, not under this path directly.
        const auto base = dir / std::string(valueName(format));
        session.exportTo(QString::fromStdString(base.string()));
        ASSERT_TRUE(turnEventsUntil([&] { return session.phase() != Phase::exporting; }, 120));
        ASSERT_EQ(session.phase(), Phase::done) << session.message().toStdString();
        for (const Song& song : session.review().songs()) {
            const auto file = *session.exporter().folder() /
                              (song.name.toStdString() + "." + std::string(valueName(format)));
            // Start and end are frame positions in the take with the end exclusive, so their
            // difference is the length. The comparison is exact for M4A too, where padding left by
            // the encoder would show up as extra frames.
            EXPECT_EQ(AudioFileReader(file).frames(), song.end - song.start) << file;
            // M4A is checked for its length only; the level checks below run on the WAV files.
            if (format != ExportFormat::wav) continue;
            const auto audio = AudioIO::read(file, 0, song.end - song.start);
            // The accepted range is -14.5 to -13.5, for the quiet second song as well as for the
            // other two.
            EXPECT_NEAR(DSP::loudness(audio, sampleRate), -14, 0.5) << file;
            EXPECT_LE(DSP::truePeakDB(audio), -1.0) << file;
        }
        // An export ends in the done phase. Going back to the review lets the next round export
        // the same songs again.
        session.backToReview();
    }
}

// The whole journey: the player's titles, artists and album name the songs and go into the exported files.
TEST_F(SessionPipeWire, TitlesFromARealPlayerNameTheSongs) {
    // The plugin is what lets mpv report its titles, so without it the test is skipped, not
    // failed.
    if (mpvMprisPlugin().empty()) GTEST_SKIP() << "mpv's MPRIS plugin is not installed";
    std::vector<std::filesystem::path> files;
    for (const std::string title : {"One", "Two", "Three"}) {
        const auto file = dir / (title + ".flac");
        // Each file is a 9 s tone padded with 2 s of silence, 11 s in all, so that the songs can
        // be parted. The tags carry the title, artist and album that the player is expected to
        // report.
        const auto result =
            runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=330:sample_rate=48000:duration=9,volume=0.5,apad=pad_dur=2", "-ac",
                        "2", "-metadata", "title=" + title, "-metadata", "artist=Tester " + title,
                        "-metadata", "album=Test Album", file.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        files.push_back(file);
    }
    Session session(desktopServices());
    recordWhile(session, [&] {
        // The returned handle is kept until the lambda ends, so it outlives the wait. Three files
        // of 11 s take 33 s to play, and 34 s leave one second for the player to start.
        const auto mpv = startMpv(files, false);
        turnEventsUntil([] { return false; }, 34);
    });
    ASSERT_EQ(session.review().songs().size(), 3);
    EXPECT_EQ(session.review().songs()[0].name, "One");
    EXPECT_EQ(session.review().songs()[1].name, "Two");
    EXPECT_EQ(session.review().songs()[2].name, "Three");

    session.settings().setFormat(ExportFormat::flac);
    // Renaming after the take separates two sources of tags: the file name and title must follow
    // the new name, while the artist must still be the one the player reported.
    session.review().rename(session.review().songs()[1].id, "Second");
    session.exportTo(QString::fromStdString((dir / "out").string()));
    ASSERT_TRUE(turnEventsUntil([&] { return session.phase() != Phase::exporting; }, 120));
    ASSERT_EQ(session.phase(), Phase::done) << session.message().toStdString();
    // Each pair holds the name a song is exported under and the title it was played with. They
    // differ only for the renamed song, which must come out as "Second" by "Tester Two".
    const std::pair<std::string, std::string> named[] = {
        {"One", "One"}, {"Second", "Two"}, {"Three", "Three"}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& [name, played] = named[i];
        const auto file = *session.exporter().folder() / (name + ".flac");
        const FileTags tags = ffprobeTags(file);
        EXPECT_EQ(tags.title, name) << file;
        EXPECT_EQ(tags.artist, "Tester " + played) << file;
        EXPECT_EQ(tags.album, "Test Album") << file;
        // The track tag is the one-based position and the number of songs, so the second file
        // carries "2/3".
        EXPECT_EQ(tags.track, std::to_string(i + 1) + "/3") << file;
        // The artist is read a second time through another library, so the check doesn't rest on
        // how ffprobe alone maps the tags.
        EXPECT_EQ(tagLibTags(file).artist, "Tester " + played) << file;
    }
}

// Two sounds play at once during a system recording: a loud tone from this process and a quiet one
// from a child process. The peak of the take then tells which of them was recorded.
TEST_F(SessionPipeWire, APreviewOfThisProcessNeverEndsUpInASystemTake) {
    // The preview is loud; what another process plays at the same time is quiet.
    const ChannelBuffer loud =
        Signals::both(Signals::sine(static_cast<size_t>(6 * sampleRate), sampleRate, 1000, 0.8));
    const auto preview = dir / "loud.wav";
    writeSoundFile(preview, loud, static_cast<int>(sampleRate), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ChannelBuffer quiet =
        Signals::both(Signals::sine(static_cast<size_t>(5 * sampleRate), sampleRate, 300, 0.05));
    const auto other = dir / "quiet.wav";
    writeSoundFile(other, quiet, static_cast<int>(sampleRate), SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    // This player runs inside the test process, whereas pw-play below is a process of its own.
    // That difference is what the test is about.
    PipeWirePreviewPlayer player;
    Session session(desktopServices());
    session.settings().setSource(CaptureSource::system);
    // Recording begins before either sound, so a preview that leaked in would be in the take from
    // its first moment.
    session.startRecording(false);
    ASSERT_EQ(session.phase(), Phase::recording) << session.message().toStdString();
    bool finished = false;
    // The flag is a plain bool, which relies on the callback arriving on the thread that turns the
    // events.
    ASSERT_TRUE(player.play(preview, [&finished] { finished = true; }));
    // The quiet tone lasts 5 s and the preview 6 s, so the two overlap for nearly the whole take.
    ASSERT_EQ(runBeside({"pw-play", other.string()}).status, 0);
    EXPECT_TRUE(turnEventsUntil([&] { return finished; }, 10)) << "the preview's end reaches the main thread";
    // The path is copied before the stop, so the reading below doesn't depend on what the review
    // holds after the analysis.
    const auto take = *session.review().take();
    session.stopRecording(); // the take goes to analysis, which finds nothing of 5 s
    // The result of the wait and the phase it ends in are left unchecked, because only the
    // recorded file matters here.
    turnEventsUntil([&] { return session.phase() != Phase::analyzing; }, 60);

    // The end lies far beyond the length of the take, so everything recorded is read.
    const auto audio = AudioIO::read(take, 0, 1LL << 40);
    // More than 4 of the 5 s played must be there. Without this, an almost empty take could pass
    // for one without the preview.
    ASSERT_GT(audio[0].size(), static_cast<size_t>(4 * sampleRate));
    float peak = 0;
    for (const auto& channel : audio)
        for (const float x : channel) peak = std::max(peak, std::abs(x));
    // The bounds enclose the quiet tone's amplitude of 0.05. A silent take fails the lower one,
    // and a preview at 0.8, alone or mixed in, fails the upper one.
    EXPECT_GT(peak, 0.03f);
    EXPECT_LT(peak, 0.1f);
}

} // namespace
