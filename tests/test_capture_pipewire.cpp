// The capture engine, "--taptest" and the take against the real PipeWire graph
// of the private audio session (scripts/audio-session), with tones played by
// pw-play and by this process itself.
#include "capture/capture_engine.h"
#include "capture/capture_error.h"
#include "platform/pipewire_audio_server.h"
#include "support/background_program.h"
#include "support/private_audio_session.h"
#include "support/run_program.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/tone_player.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <optional>
#include <pipewire/pipewire.h>
#include <pthread.h>
#include <set>
#include <sndfile.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int sampleRate = 48000;
constexpr double levelToleranceDB = 0.1;
const std::string firefoxIdentity = "{ pipewire.access.portal.app_id = org.mozilla.firefox }";

struct Take {
    int64_t frames = 0;
    std::vector<float> samples; // interleaved stereo
    int sampleRate = 0;
};

Take readTake(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file || info.channels != 2) return {};
    Take take{info.frames, std::vector<float>(static_cast<size_t>(2 * info.frames)), info.samplerate};
    sf_readf_float(file, take.samples.data(), info.frames);
    sf_close(file);
    return take;
}

float peakOf(const std::vector<float>& samples, size_t from = 0) {
    float peak = 0;
    for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// First and one-past-last frame of the take that are above the loud threshold.
std::pair<int64_t, int64_t> loudRange(const Take& take) {
    int64_t first = -1, last = -1;
    for (int64_t i = 0; i < take.frames; ++i)
        if (std::max(std::fabs(take.samples[2 * i]), std::fabs(take.samples[2 * i + 1])) > loudThreshold) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last + 1};
}

// Checks that the take holds a played second whole: on a loaded machine the graph may run a cycle or two
// without the player (digital silence in the take, nothing lost) or without the capture (the take keeps the
// graph's time with silence in place of the frames and marks it), but never loses or repeats a frame unsaid.
void expectOneSecondHeard(const Take& take, const std::vector<Dropout>& dropouts) {
    const auto [first, end] = loudRange(take);
    int64_t silent = 0;
    for (int64_t i = first; i < end; ++i) silent += take.samples[2 * i] == 0 && take.samples[2 * i + 1] == 0;
    int64_t marked = 0;
    for (const Dropout& dropout : dropouts) marked += dropout.frames;
    const int64_t heard = end - first - silent;
    EXPECT_LE(heard, sampleRate);
    EXPECT_GE(heard, sampleRate - marked);
}

// The file frame each frame of a take holds, followed from `offset`: the take is the file frame by frame,
// except where the graph went on without one of the two programs. A cycle without the player is digital
// silence the capture cannot tell from quiet, so it is not marked, and the file goes on after it where it
// stopped. Cycles without the capture are a stretch the engine marked as a dropout: it must be digital
// silence, and after it (and any cycles without the player that follow) the file goes on where it stopped
// (the graph skipped cycles while the player was late, so it lost nothing) or up to the stretch's length
// later (the capture missed cycles the player played). A frame that breaks this is a mismatch, and the
// first one says where in the file the take went instead; past the end of the file nothing is compared.
struct FollowedTake {
    std::vector<int64_t> fileFrames; // -1 in silence the file does not have and past the file's end
    int64_t mismatches = 0;
    std::string firstMismatch;
};

FollowedTake followThroughFile(const Take& take, const Take& played, int64_t offset,
                               const std::vector<Dropout>& dropouts) {
    const auto same = [&](int64_t takeFrame, int64_t fileFrame) {
        return std::fabs(take.samples[2 * takeFrame] - played.samples[2 * fileFrame]) <= 1e-6f &&
               std::fabs(take.samples[2 * takeFrame + 1] - played.samples[2 * fileFrame + 1]) <= 1e-6f;
    };
    const auto silent = [&](int64_t takeFrame) {
        return take.samples[2 * takeFrame] == 0 && take.samples[2 * takeFrame + 1] == 0;
    };
    // The first file frame in [from, to] that the take goes on with for a while, or -1.
    const auto fileFrameOf = [&](int64_t takeFrame, int64_t from, int64_t to) -> int64_t {
        for (int64_t candidate = from; candidate <= std::min(to, played.frames - 1); ++candidate) {
            const int64_t checked =
                std::min({int64_t{256}, take.frames - takeFrame, played.frames - candidate});
            bool matches = true;
            for (int64_t k = 0; matches && k < checked; ++k) matches = same(takeFrame + k, candidate + k);
            if (matches) return candidate;
        }
        return -1;
    };
    FollowedTake followed;
    followed.fileFrames.assign(static_cast<size_t>(take.frames), -1);
    int64_t fileFrame = offset;
    // The file frame nearest to the expected one that the take goes on with: the tone repeats itself,
    // so the nearest place that fits tells most.
    const auto nearestFileFrameOf = [&](int64_t takeFrame) -> int64_t {
        for (int64_t distance = 0; distance < played.frames; ++distance)
            for (const int64_t candidate : {fileFrame + distance, fileFrame - distance})
                if (candidate >= 0 && fileFrameOf(takeFrame, candidate, candidate) == candidate)
                    return candidate;
        return -1;
    };
    const auto mismatch = [&](int64_t takeFrame, const std::string& what) {
        if (followed.mismatches++ > 0) return;
        std::string instead = "found nowhere in the file";
        if (silent(takeFrame))
            instead = "digital silence";
        else if (const int64_t found = nearestFileFrameOf(takeFrame); found >= 0)
            instead = "file frame " + std::to_string(found);
        followed.firstMismatch =
            "take frame " + std::to_string(takeFrame) + what + " (it holds " + instead + ")";
    };
    auto dropout = dropouts.begin();
    const auto skipSilence = [&](int64_t& i) {
        while (i < take.frames && silent(i) && !(dropout != dropouts.end() && dropout->frame == i)) ++i;
    };
    for (int64_t i = 0; i < take.frames;) {
        if (dropout != dropouts.end() && dropout->frame == i) {
            const int64_t end = std::min(take.frames, i + dropout->frames);
            for (; i < end; ++i)
                if (!silent(i)) mismatch(i, " is marked but not silent");
            const int64_t skipped = dropout->frames;
            ++dropout;
            skipSilence(i);
            if (i < take.frames) {
                if (const int64_t resumed = fileFrameOf(i, fileFrame, fileFrame + skipped); resumed >= 0)
                    fileFrame = resumed;
            }
            continue;
        }
        if (fileFrame >= played.frames) break;
        if (!same(i, fileFrame)) {
            if (silent(i)) {
                skipSilence(i);
                continue;
            }
            mismatch(i, " is not file frame " + std::to_string(fileFrame));
        }
        followed.fileFrames[static_cast<size_t>(i)] = fileFrame++;
        ++i;
    }
    return followed;
}

std::string describe(const std::vector<Dropout>& dropouts) {
    std::ostringstream text;
    text << dropouts.size() << " dropouts marked";
    for (const Dropout& dropout : dropouts) text << "; " << dropout.frames << " frames at " << dropout.frame;
    return text.str();
}

double dB(float level) {
    return 20 * std::log10(level);
}

// The top of the quiet ramp writeSignal begins with, below the loud threshold.
constexpr float quietRampTop = 0.0009f;

// A stereo float WAV at `rate`: `quietSeconds` of a slow ramp below the loud
// threshold (every frame different), then `toneSeconds` of a 440 Hz sine at
// `amplitude`, then 0.3 s of digital silence, since pw-play leaves out its last
// partial cycle. The stream plays its first frame as it appears in the graph,
// so a take that links it only then must still hold that frame.
void writeSignal(const std::filesystem::path& file, double quietSeconds, double toneSeconds, float amplitude,
                 int sampleRate = ::sampleRate) {
    const auto quiet = static_cast<size_t>(quietSeconds * sampleRate);
    const auto tone = static_cast<size_t>(toneSeconds * sampleRate);
    ChannelBuffer channels(2, std::vector<float>(quiet + tone + static_cast<size_t>(sampleRate * 3 / 10)));
    for (size_t j = 0; j < quiet; ++j) {
        channels[0][j] = quietRampTop * static_cast<float>(j) / static_cast<float>(quiet);
        channels[1][j] = -channels[0][j];
    }
    for (size_t j = 0; j < tone; ++j)
        channels[0][quiet + j] = channels[1][quiet + j] =
            amplitude *
            static_cast<float>(std::cos(2 * std::numbers::pi * 440 * static_cast<double>(j) / sampleRate));
    writeSoundFile(file, channels, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// The frame of a writeSignal file with a second of quiet whose left sample is `value`.
int64_t quietRampFrame(float value, int sampleRate) {
    return std::lround(value / quietRampTop * static_cast<float>(sampleRate));
}

std::vector<std::string> pwPlay(const std::filesystem::path& file, const std::string& properties = "") {
    std::vector<std::string> command{"pw-play"};
    if (!properties.empty()) command.insert(command.end(), {"-P", properties});
    command.push_back(file.string());
    return command;
}

class CapturePipeWire : public testing::Test {
  protected:
    void SetUp() override {
        PipeWireAudioServer probe;
        ASSERT_EQ(probe.connect(), 0) << "no PipeWire server in this session: these tests run inside "
                                         "scripts/audio-session (make test starts one)";
        // A player the test before ended may stay in the graph for a moment after its process is gone,
        // and a loaded server goes on mixing its last buffer: the tests here hear all sound, so they start
        // only on a graph where nothing plays.
        std::vector<AudioProcess> playing = probe.outputStreams();
        for (int i = 0; i < 500 && !playing.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            playing = probe.outputStreams();
        }
        ASSERT_TRUE(playing.empty()) << "a stream of " << playing.front().name
                                     << " still plays in the graph after five seconds";
    }

    // Waits until an output stream with this identity is in the graph.
    bool waitForStream(const std::string& identity) {
        return waitForStreamOf([&](const AudioProcess& stream) { return stream.appId == identity; })
            .has_value();
    }
    // Waits until an output stream of the application that names itself `name` is in the graph.
    std::optional<AudioProcess> waitForApplication(const std::string& name) {
        return waitForStreamOf([&](const AudioProcess& stream) { return stream.name == name; });
    }
    std::optional<AudioProcess> waitForStreamOf(const std::function<bool(const AudioProcess&)>& found) {
        for (int i = 0; i < 500; ++i) {
            for (const AudioProcess& stream : engine.audioProcesses())
                if (found(stream)) return stream;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    TempDir dir;
    std::filesystem::path takePath = dir / "take.caf";
    CaptureEngine engine{std::make_unique<PipeWireAudioServer>()};
};

TEST_F(CapturePipeWire, systemTakesAnotherProcessAtItsLevelAndLengthButNotItsOwnStreams) {
    TonePlayer own(1000, 0.5f);
    ASSERT_TRUE(own.waitUntilPlaying());
    writeSignal(dir / "tone.wav", 0, 1.0, 0.25f);
    engine.start(CaptureSource::system, takePath, std::nullopt, true);
    EXPECT_EQ(engine.sampleRate(), sampleRate);
    ASSERT_EQ(runProgram(pwPlay(dir / "tone.wav")).status, 0);
    engine.teardown();

    const Take take = readTake(takePath);
    EXPECT_NEAR(dB(peakOf(take.samples)), dB(0.25f), levelToleranceDB);
    expectOneSecondHeard(take, engine.dropouts());
    EXPECT_EQ(engine.shared().frames.load(), take.frames);
}

TEST_F(CapturePipeWire, browsersTakeMatchingStreamsAlsoWhenTheyStartLaterAndNoOthers) {
    writeSignal(dir / "silence.wav", 4.0, 0, 0);
    writeSignal(dir / "loud.wav", 0, 4.0, 0.5f);
    writeSignal(dir / "tone.wav", 0, 1.0, 0.25f);
    BackgroundProgram firefox(pwPlay(dir / "silence.wav", firefoxIdentity));
    BackgroundProgram other(pwPlay(dir / "loud.wav", "{ application.id = org.gnome.Rhythmbox }"));
    ASSERT_TRUE(waitForStream("org.mozilla.firefox"));
    ASSERT_TRUE(waitForStream("org.gnome.Rhythmbox"));
    engine.start(CaptureSource::browsers, takePath, std::nullopt, false);

    // A browser identified by its binary starts in the middle of the take.
    ASSERT_EQ(runProgram(pwPlay(dir / "tone.wav", "{ application.process.binary = chromium }")).status, 0);
    engine.teardown();

    const Take take = readTake(takePath);
    EXPECT_NEAR(dB(peakOf(take.samples)), dB(0.25f), levelToleranceDB) << "only the browsers are in the take";
    EXPECT_GT(loudRange(take).first, 0);
    expectOneSecondHeard(take, engine.dropouts());
}

TEST_F(CapturePipeWire, withoutAMatchingStreamStartThrowsNoBrowserAndStaysIdle) {
    writeSignal(dir / "loud.wav", 0, 3.0, 0.5f);
    BackgroundProgram other(pwPlay(dir / "loud.wav", "{ application.id = org.gnome.Rhythmbox }"));
    ASSERT_TRUE(waitForStream("org.gnome.Rhythmbox"));
    EXPECT_TRUE(engine.matching().empty());
    try {
        engine.start(CaptureSource::browsers, takePath, std::nullopt, true);
        FAIL() << "start did not throw";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error, CaptureError::noBrowser());
    }
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(std::filesystem::exists(takePath));
    // Only the prefix given counts as a browser.
    engine.start(CaptureSource::browsers, takePath, "org.gnome.Rhythm", false);
    EXPECT_TRUE(engine.running());
}

// Two players of one binary that differ by the name they give themselves: the take holds the chosen one,
// also after it ended and started again as new nodes, and never the other.
TEST_F(CapturePipeWire, anApplicationIsTakenAlsoWhenItStartsAgainAndNoOtherProgramEver) {
    writeSignal(dir / "first.wav", 0, 30.0, 0.25f);
    writeSignal(dir / "again.wav", 0, 1.0, 0.125f);
    writeSignal(dir / "other.wav", 0, 30.0, 0.5f);
    const std::string chosenName = "{ application.name = \"Tone A\" }";
    BackgroundProgram other(pwPlay(dir / "other.wav", "{ application.name = \"Tone B\" }"));
    std::optional<BackgroundProgram> chosen(std::in_place, pwPlay(dir / "first.wav", chosenName));
    const auto chosenStream = waitForApplication("Tone A");
    ASSERT_TRUE(chosenStream);
    ASSERT_TRUE(waitForApplication("Tone B"));
    const ApplicationRule application = applicationOf(*chosenStream);
    EXPECT_EQ(application.name, "Tone A");
    EXPECT_FALSE(application.binary.empty());

    engine.start(CaptureSource::application, takePath, std::nullopt, false, application);
    for (int i = 0; i < 500 && engine.shared().lastLoudFrame.load() < sampleRate / 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    chosen.reset();
    ASSERT_EQ(runProgram(pwPlay(dir / "again.wav", chosenName)).status, 0);
    engine.teardown();

    const Take take = readTake(takePath);
    EXPECT_NEAR(dB(peakOf(take.samples)), dB(0.25f), levelToleranceDB) << "the other player is in the take";
    // The take ends with the second run of the chosen player, whole.
    const auto [first, end] = loudRange(take);
    ASSERT_GT(end - first, sampleRate) << "the player's new stream is missing";
    const std::vector<float> lastSecond(take.samples.begin() + 2 * (end - sampleRate),
                                        take.samples.begin() + 2 * end);
    EXPECT_NEAR(dB(peakOf(lastSecond)), dB(0.125f), levelToleranceDB) << "the player's new stream is missing";
}

TEST_F(CapturePipeWire, aServerWithoutADefaultSinkIsNoOutputDevice) {
    // A PipeWire server of its own without a session manager: nothing chooses a
    // default sink.
    TempDir runtime;
    BackgroundProgram server({"env", "XDG_RUNTIME_DIR=" + runtime.path().string(), "pipewire"});
    for (int i = 0; i < 500 && !std::filesystem::exists(runtime / "pipewire-0"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(runtime / "pipewire-0"));
    const ProgramResult result =
        runTidemark({"--taptest", "1", takePath.string()}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "TAPTEST start failed: noOutputDevice\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(takePath));
}

TEST_F(CapturePipeWire, waitingWithOnlyQuietWritesNothing) {
    writeSignal(dir / "quiet.wav", 1.0, 0, 0);
    engine.start(CaptureSource::system, takePath, std::nullopt, true);
    ASSERT_EQ(runProgram(pwPlay(dir / "quiet.wav")).status, 0);
    EXPECT_TRUE(engine.shared().gated.load());
    EXPECT_EQ(engine.shared().frames.load(), 0);
    engine.teardown();
    EXPECT_EQ(readTake(takePath).frames, 0);
}

// The graph's rate, as a session has it or forced; 0 for none. Every frame of
// the take is compared, so the graph is a private one where no other program
// plays.
class CaptureAtTheGraphsRate : public CapturePipeWire, public testing::WithParamInterface<int> {};

TEST_P(CaptureAtTheGraphsRate, quietThenSoundGivesExactlyTheHalfSecondBeforeTheSoundAndThenTheSound) {
    const int forcedRate = GetParam();
    PrivateAudioSession session;
    if (forcedRate != 0) {
        ASSERT_EQ(
            runProgram({"pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string(forcedRate)})
                .status,
            0);
    }
    const int sampleRate = forcedRate != 0 ? forcedRate : ::sampleRate;
    writeSignal(dir / "signal.wav", 1.0, 0.5, 0.25f, sampleRate);
    engine.start(CaptureSource::system, takePath, std::nullopt, true);
    EXPECT_EQ(engine.sampleRate(), sampleRate);
    ASSERT_EQ(runProgram(pwPlay(dir / "signal.wav")).status, 0);
    engine.teardown();

    // The take is the graph's own samples at the graph's rate: the comparison
    // below finds every frame.
    const Take take = readTake(takePath);
    EXPECT_EQ(take.sampleRate, sampleRate);
    ASSERT_GT(take.frames, sampleRate / 2);
    // The ramp says which frame of the file the take begins with; from there the
    // take is the file itself.
    const int64_t offset = quietRampFrame(take.samples[0], sampleRate);
    const Take played = readTake(dir / "signal.wav");
    ASSERT_GE(played.frames - offset, sampleRate / 2 + sampleRate / 4);
    const FollowedTake followed = followThroughFile(take, played, offset, engine.dropouts());
    EXPECT_EQ(followed.mismatches, 0) << followed.firstMismatch << "; " << describe(engine.dropouts());
    // Half a second of quiet, then the buffer in which the tone begins.
    const auto [first, end] = loudRange(take);
    ASSERT_GE(first, sampleRate / 2);
    EXPECT_LT(first, sampleRate / 2 + 8192);
    EXPECT_EQ(followed.fileFrames[static_cast<size_t>(first)], sampleRate)
        << "the first loud frame is the tone's first; " << describe(engine.dropouts());
    // What reads takes follows the take's rate.
    const ProgramResult measured = runTidemark({"--measure", takePath.string()});
    EXPECT_NE(
        measured.out.find(" fs=" + std::to_string(sampleRate) + " frames=" + std::to_string(take.frames)),
        std::string::npos)
        << measured.out;
}

INSTANTIATE_TEST_SUITE_P(Rates, CaptureAtTheGraphsRate, testing::Values(0, 44100), [](const auto& info) {
    return info.param == 0 ? std::string("sessionsOwnRate") : "forcedTo" + std::to_string(info.param);
});

// A player that stops for a moment (a loaded machine, a debugger) makes the graph skip cycles: the take
// keeps the graph's time with a marked silence there, and the file goes on after it, nothing repeated.
TEST_F(CapturePipeWire, aPlayerStoppedForAMomentLeavesAMarkedSilenceInTheTake) {
    PrivateAudioSession session;
    writeSignal(dir / "signal.wav", 1.0, 2.0, 0.25f);
    engine.start(CaptureSource::system, takePath, std::nullopt, true);
    {
        BackgroundProgram player(pwPlay(dir / "signal.wav"));
        for (int i = 0; i < 500 && engine.shared().lastLoudFrame.load() < sampleRate; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(engine.shared().lastLoudFrame.load(), sampleRate) << "the tone did not reach the take";
        player.sendSignal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        player.sendSignal(SIGCONT);
        EXPECT_EQ(player.wait(), 0);
    }
    engine.teardown();

    const Take take = readTake(takePath);
    const Take played = readTake(dir / "signal.wav");
    ASSERT_GT(take.frames, sampleRate);
    const int64_t offset = quietRampFrame(take.samples[0], sampleRate);
    const FollowedTake followed = followThroughFile(take, played, offset, engine.dropouts());
    EXPECT_EQ(followed.mismatches, 0) << followed.firstMismatch << "; " << describe(engine.dropouts());
    ASSERT_FALSE(engine.dropouts().empty()) << "the skipped cycles are not marked";
    // The player lost nothing while it stood still: the tone's last frame is in the take.
    const int64_t toneEnd = 3 * sampleRate; // a second of quiet, two of tone
    EXPECT_NE(std::find(followed.fileFrames.begin(), followed.fileFrames.end(), toneEnd - 1),
              followed.fileFrames.end())
        << describe(engine.dropouts());
}

TEST_F(CapturePipeWire, clearingTheSettingsMetadataKeepsTheDefaultSink) {
    PrivateAudioSession session;
    engine.audioProcesses(); // connected, so that both metadata objects are heard
                             // from
    ASSERT_EQ(runProgram({"pw-metadata", "-n", "settings", "-d", "0"}).status, 0);
    EXPECT_NO_THROW(engine.start(CaptureSource::system, takePath, std::nullopt, false));
    EXPECT_TRUE(engine.running());
}

TEST_F(CapturePipeWire, withoutWaitingEveryCycleIsWrittenFromTheFirst) {
    writeSignal(dir / "quiet.wav", 0.5, 0, 0);
    engine.start(CaptureSource::system, takePath, std::nullopt, false);
    ASSERT_EQ(runProgram(pwPlay(dir / "quiet.wav")).status, 0);
    EXPECT_FALSE(engine.shared().gated.load());
    EXPECT_GE(engine.shared().frames.load(), sampleRate / 2);
    EXPECT_EQ(engine.shared().lastLoudFrame.load(), -1);
    engine.teardown();
    EXPECT_EQ(readTake(takePath).frames, engine.shared().frames.load());
}

// ---- the command line

struct TapTestRow {
    const char* name;
    std::vector<std::string> arguments; // after "--taptest"; the take path is added as the second
    bool playTone;
    int status;
    std::string firstLine;
    int peakLines;
};

class TapTestMode : public CapturePipeWire, public testing::WithParamInterface<TapTestRow> {};

TEST_P(TapTestMode, printsItsLinesAndExitsWithItsStatus) {
    const TapTestRow& row = GetParam();
    writeSignal(dir / "loud.wav", 0, 8.0, 0.25f);
    std::unique_ptr<BackgroundProgram> player;
    if (row.playTone) {
        player = std::make_unique<BackgroundProgram>(pwPlay(dir / "loud.wav"));
        ASSERT_TRUE(waitForStream("pw-cat"));
    }
    std::vector<std::string> arguments{"--taptest"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    if (arguments.size() >= 3) arguments[2] = takePath.string();
    const ProgramResult result = runTidemark(arguments);
    EXPECT_EQ(result.status, row.status) << result.out;
    EXPECT_EQ(result.err, "");
    const auto lines = linesOf(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), row.firstLine);
    int peakLines = 0;
    for (const auto& line : lines) peakLines += line.starts_with("TAPTEST peak L ");
    EXPECT_EQ(peakLines, row.peakLines);
    if (row.status == 2) return;
    EXPECT_TRUE(lines.back().starts_with("TAPTEST done frames=")) << lines.back();
    if (row.playTone) {
        EXPECT_TRUE(lines.back().ends_with(" maxpeak=-12.04 dBFS writeError=0")) << lines.back();
        EXPECT_EQ(lines[1].substr(0, 33), "TAPTEST peak L -12.0 R -12.0 dBFS") << lines[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TapTestMode,
    testing::Values(
        TapTestRow{"systemRecords", {"2", "take"}, true, 0, "TAPTEST started fs=48000.0", 2},
        TapTestRow{"browsersWithNoneFailsToStart",
                   {"1", "take", "browsers"},
                   true,
                   2,
                   "TAPTEST start failed: noBrowser",
                   0},
        TapTestRow{"aPrefixMakesAnyStreamABrowser",
                   {"1", "take", "browsers", "pw-"},
                   true,
                   0,
                   "TAPTEST started fs=48000.0",
                   1},
        TapTestRow{"anApplicationByItsBinary",
                   {"2", "take", "app:pw-cat"},
                   true,
                   0,
                   "TAPTEST started fs=48000.0",
                   2},
        TapTestRow{"anApplicationWithoutANameIsAUsageError",
                   {"1", "take", "app:"},
                   true,
                   2,
                   "TAPTEST failed: app: needs the name of an application",
                   0},
        TapTestRow{"theSourceWordMatchesExactly",
                   {"1", "take", "Browsers"},
                   true,
                   0,
                   "TAPTEST started fs=48000.0",
                   1},
        TapTestRow{"waitingForSoundThatNeverComesIsStatus3",
                   {"1", "take", "system", "--wait"},
                   false,
                   3,
                   "TAPTEST started fs=48000.0",
                   1},
        TapTestRow{
            "secondsThatAreNoNumberMeanFive", {"five", "take"}, false, 0, "TAPTEST started fs=48000.0", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapturePipeWire, tapTestTakesTheApplicationOfThatNameAndNoOther) {
    writeSignal(dir / "chosen.wav", 0, 8.0, 0.25f);
    writeSignal(dir / "other.wav", 0, 8.0, 0.5f);
    BackgroundProgram chosen(pwPlay(dir / "chosen.wav", "{ application.name = \"Tone A\" }"));
    BackgroundProgram other(pwPlay(dir / "other.wav", "{ application.name = \"Tone B\" }"));
    ASSERT_TRUE(waitForApplication("Tone A"));
    ASSERT_TRUE(waitForApplication("Tone B"));
    const ProgramResult result = runTidemark({"--taptest", "1", takePath.string(), "app:Tone A"});
    EXPECT_EQ(result.status, 0) << result.out;
    const auto lines = linesOf(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(" maxpeak=-12.04 dBFS writeError=0")) << lines.back();

    const ProgramResult unnamed = runTidemark({"--taptest", "1", takePath.string() + ".2", "app:"});
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_FALSE(std::filesystem::exists(takePath.string() + ".2"));
}

TEST_F(CapturePipeWire, aFifoAsTheTakeIsRefusedAtOnceInsteadOfWaitingForAReader) {
    ASSERT_EQ(::mkfifo(takePath.c_str(), 0600), 0);
    const ProgramResult result = runTidemark({"--taptest", "1", takePath.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "TAPTEST start failed: file(-17)\n"); // EEXIST: a take is only ever made new
    EXPECT_EQ(result.err, "");
}

// ---- the recorder's threads

// "--taptest" for `seconds` into `take`, run by a shell that first says which process it is and then
// becomes the recorder.
std::vector<std::string> tapTestSayingItsPid(const std::string& seconds, const std::filesystem::path& take) {
    return {"sh", "-c", "echo $$; exec \"$@\"", "sh", TIDEMARK_BINARY, "--taptest", seconds, take.string()};
}

// A recording `tidemark --taptest` with a tone playing, its process id known
// once it has started.
struct RunningRecorder {
    std::unique_ptr<BackgroundProgram> player;
    std::unique_ptr<BackgroundProgram> recorder;
    pid_t pid = -1;
};

RunningRecorder startRecorder(const TempDir& dir, const std::filesystem::path& takePath) {
    writeSignal(dir / "loud.wav", 0, 10.0, 0.25f);
    RunningRecorder running;
    running.player = std::make_unique<BackgroundProgram>(pwPlay(dir / "loud.wav"));
    running.recorder = std::make_unique<BackgroundProgram>(tapTestSayingItsPid("5", takePath));
    if (const auto pidLine = running.recorder->readLine(std::chrono::seconds(5)))
        running.pid = std::stoi(*pidLine);
    // Started, and one second recorded.
    for (int line = 0; line < 2; ++line)
        if (!running.recorder->readLine(std::chrono::seconds(5))) running.pid = -1;
    return running;
}

// Name of each thread of a process, by thread id.
std::map<pid_t, std::string> threadNames(pid_t pid) {
    std::map<pid_t, std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, names[std::stoi(task.path().filename().string())]);
    }
    return names;
}

TEST_F(CapturePipeWire, everyThreadOfTheRecorderHasANameThatSaysItsJob) {
    const RunningRecorder running = startRecorder(dir, takePath);
    ASSERT_GT(running.pid, 0);
    std::set<std::string> names;
    for (const auto& [tid, name] : threadNames(running.pid)) {
        if (tid != running.pid) {
            EXPECT_NE(name, "tidemark") << "thread " << tid << " has no name of its own";
        }
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"tidemark", "capture-graph", "capture-rt", "take-writer"}));
}

// Whether this process may give a thread a real-time policy at all (root, a
// real-time limit, a container that allows it); RTKit is not asked here.
bool mayRunRealTime() {
    bool allowed = false;
    std::thread probe([&] {
        sched_param parameter{};
        parameter.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
    });
    probe.join();
    return allowed;
}

TEST_F(CapturePipeWire, theCaptureCallbackRunsAtRealTimePriorityWhereTheSystemAllowsIt) {
    if (!mayRunRealTime()) GTEST_SKIP() << "this process may not use real-time scheduling here";
    const RunningRecorder running = startRecorder(dir, takePath);
    ASSERT_GT(running.pid, 0);
    for (const auto& [tid, name] : threadNames(running.pid)) {
        // Fields after the name in parentheses: the policy is the 39th of them
        // (field 41 of the line).
        std::ifstream stat("/proc/" + std::to_string(running.pid) + "/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 0; i < 39; ++i) fields >> field;
        const int policy = std::stoi(field);
        const bool realTime = policy == SCHED_FIFO || policy == SCHED_RR;
        EXPECT_EQ(realTime, name == "capture-rt") << name << " has policy " << policy;
    }
}

// ---- a take that breaks

TEST_F(CapturePipeWire, aCaptureStreamTheServerRemovesIsTheTakesFailure) {
    writeSignal(dir / "loud.wav", 0, 10.0, 0.25f);
    BackgroundProgram player(pwPlay(dir / "loud.wav"));
    ASSERT_TRUE(waitForStream("pw-cat"));
    engine.start(CaptureSource::system, takePath, std::nullopt, false);
    for (int i = 0; i < 500 && engine.shared().frames.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(engine.shared().frames.load(), 0);
    ASSERT_EQ(runProgram({"pw-cli", "destroy", "tidemark-capture"}).status, 0);
    for (int i = 0; i < 500 && engine.shared().failure.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.shared().failure.load(), -ENOTCONN);
    engine.teardown();
    EXPECT_EQ(readTake(takePath).frames, engine.shared().frames.load());
}

TEST_F(CapturePipeWire, aFullDiskEndsTheTakeAndItsFramesAreThoseTheFileHolds) {
    SmallDisk disk("512k"); // under 1.5 s of a stereo float take
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    writeSignal(dir / "loud.wav", 0, 10.0, 0.25f);
    BackgroundProgram player(pwPlay(dir / "loud.wav"));
    ASSERT_TRUE(waitForStream("pw-cat"));
    const ProgramResult result = runTidemark({"--taptest", "8", (disk / "take.caf").string()});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const auto lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 2u + 8) << "waited out the whole take";
    long long frames = -1;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "TAPTEST done frames=%lld", &frames), 1) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(" writeError=-28")) << lines.back();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(readTake(disk / "take.caf").frames, frames);
}

// What becomes of the server of an audio session of its own in the middle of a
// take.
struct ServerFateRow {
    const char* name;
    int signal;
    std::string doneEnding; // of the done line
};

class CaptureServerFate : public CapturePipeWire, public testing::WithParamInterface<ServerFateRow> {};

TEST_P(CaptureServerFate, theTakeEndsInTimeAndKeepsWhatItRecorded) {
    writeSignal(dir / "loud.wav", 0, 10.0, 0.25f);
    // The command's shell says which process runs the session, then plays and
    // records.
    BackgroundProgram session({AUDIO_SESSION, "sh", "-c",
                               "echo $PPID; pw-play \"$1\" & exec \"$2\" --taptest 6 \"$3\"", "sh",
                               (dir / "loud.wav").string(), TIDEMARK_BINARY, takePath.string()});
    const auto sessionLine = session.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(sessionLine);
    const pid_t server = serverOf(std::stoi(*sessionLine));
    ASSERT_GT(server, 0);
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) // started and two seconds recorded
        if (const auto line = session.readLine(std::chrono::seconds(5))) lines.push_back(*line);
    ASSERT_EQ(lines.size(), 3u);
    std::optional<StoppedProcess> stopped;
    if (GetParam().signal == SIGSTOP)
        stopped.emplace(server);
    else
        ASSERT_EQ(kill(server, GetParam().signal), 0);
    const auto signalled = std::chrono::steady_clock::now();
    while (!lines.back().starts_with("TAPTEST done"))
        if (const auto line = session.readLine(std::chrono::seconds(10)))
            lines.push_back(*line);
        else
            break;
    const double afterSignal =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    stopped.reset();

    ASSERT_TRUE(lines.back().starts_with("TAPTEST done frames=")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(GetParam().doneEnding)) << lines.back();
    EXPECT_LT(afterSignal, 6.0) << "the take or its teardown waited on the server";
    long long frames = -1;
    std::sscanf(lines.back().c_str(), "TAPTEST done frames=%lld", &frames);
    EXPECT_GE(frames, sampleRate);
    EXPECT_EQ(readTake(takePath).frames, frames);
}

INSTANTIATE_TEST_SUITE_P(Fates, CaptureServerFate,
                         testing::Values(ServerFateRow{"killedEndsTheTakeAtOnce", SIGKILL, " writeError=-32"},
                                         ServerFateRow{"stoppedEndsTheTakeAsNotAnswering", SIGSTOP,
                                                       " writeError=-110"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapturePipeWire, aServerThatDoesNotAnswerFailsTheStartWithinAboutASecond) {
    TempDir runtime;
    BackgroundProgram server(
        {"sh", "-c", "echo $$; exec env XDG_RUNTIME_DIR=\"$1\" pipewire", "sh", runtime.path().string()});
    const auto pidLine = server.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(pidLine);
    for (int i = 0; i < 500 && !std::filesystem::exists(runtime / "pipewire-0"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(runtime / "pipewire-0"));
    std::optional<StoppedProcess> stopped(std::stoi(*pidLine));
    const auto begin = std::chrono::steady_clock::now();
    const ProgramResult result =
        runTidemark({"--taptest", "1", takePath.string()}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stopped.reset();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "TAPTEST start failed: stream(-110)\n");
    EXPECT_LT(seconds, 3.0) << "several waits for the server added up";
}

// ---- a server that stops answering in the middle of a take

struct StallRow {
    const char* name;
    bool waitForSound;
    std::chrono::milliseconds stopped; // how long the server is stopped after a second of the take
    int32_t failure;
};

class CaptureStalledServer : public CapturePipeWire, public testing::WithParamInterface<StallRow> {};

// No stream plays: the capture stream gets its cycles all the same, also while
// it waits for sound.
TEST_P(CaptureStalledServer, failsTheTakeOnlyWhenTheGraphStaysStillForSeconds) {
    const StallRow& row = GetParam();
    PrivateAudioSession session;
    engine.start(CaptureSource::system, takePath, std::nullopt, row.waitForSound);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (row.stopped.count() > 0) {
        const StoppedProcess stopped(session.server());
        std::this_thread::sleep_for(row.stopped);
    }
    for (int i = 0; i < 300 && engine.shared().failure.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.shared().failure.load(), row.failure);
    EXPECT_EQ(engine.shared().gated.load(), row.waitForSound);
    engine.teardown();
    EXPECT_EQ(readTake(takePath).frames, engine.shared().frames.load()) << "the take keeps what it recorded";
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, CaptureStalledServer,
    testing::Values(StallRow{"stoppedEndsTheTakeAsNotAnswering", false, std::chrono::seconds(4), -ETIMEDOUT},
                    StallRow{"stoppedWhileWaitingForSoundToo", true, std::chrono::seconds(4), -ETIMEDOUT},
                    StallRow{"resumedWithinASecondIsNoFailure", false, std::chrono::milliseconds(700), 0},
                    StallRow{"waitingForSoundIsNoStall", true, std::chrono::milliseconds(0), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the output changes in the middle of a take

// A player whose stream moves: first with the default sink, which changes to a
// second sink, then on its own to the first sink again, as when someone plugs
// in headphones and picks another output.
class CaptureOutputChange : public CapturePipeWire, public testing::WithParamInterface<CaptureSource> {
  protected:
    // The id of the first output stream with this identity; 0 when there is none.
    uint32_t streamId(const std::string& identity) {
        for (const AudioProcess& stream : engine.audioProcesses())
            if (stream.appId == identity) return stream.id;
        return 0;
    }
};

// A ramp that names each of its frames by its level, all of them loud.
constexpr int rampFrames = 6 * sampleRate;
float rampLevel(int64_t frame) {
    return 0.1f + 0.8f * static_cast<float>(frame) / rampFrames;
}
int64_t rampFrame(float level) {
    return std::lround((level - 0.1f) / 0.8f * rampFrames);
}
// The ramp, then half a second of silence.
void writeRamp(const std::filesystem::path& file) {
    ChannelBuffer channels(2, std::vector<float>(rampFrames + sampleRate / 2));
    for (int64_t j = 0; j < rampFrames; ++j) channels[0][j] = channels[1][j] = rampLevel(j);
    writeSoundFile(file, channels, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// What a recording holds of the ramp: the frames it skips and those that go back, and where.
struct RampHeard {
    int64_t last = -1;
    int64_t missing = 0;
    int64_t backwards = 0;
    std::string jumps;
};
RampHeard rampHeardIn(const Take& take) {
    RampHeard heard;
    std::ostringstream jumps;
    int64_t previousAt = -1;
    for (int64_t i = 0; i < take.frames; ++i) {
        if (take.samples[2 * i] <= 0.05f) continue;
        const int64_t frame = rampFrame(take.samples[2 * i]);
        if (heard.last >= 0) {
            heard.missing += std::max<int64_t>(0, frame - heard.last - 1);
            heard.backwards += frame <= heard.last;
            if (frame != heard.last + 1 || i != previousAt + 1)
                jumps << " at " << previousAt << "->" << i << " ramp " << heard.last << "->" << frame << ";";
        }
        heard.last = frame;
        previousAt = i;
    }
    heard.jumps = jumps.str();
    return heard;
}

TEST_P(CaptureOutputChange, theTakeFollowsThePlayingStreamToEverySinkWithoutLosingAFrame) {
    PrivateAudioSession session;
    ASSERT_EQ(runProgram({"pw-cli", "create-node", "adapter",
                          "{ factory.name = support.null-audio-sink node.name = "
                          "second-sink media.class = "
                          "Audio/Sink object.linger = true audio.position = [ FL "
                          "FR ] audio.rate = 48000 "
                          "node.driver = true }"})
                  .status,
              0);
    writeRamp(dir / "ramp.wav");
    BackgroundProgram player(pwPlay(dir / "ramp.wav", "{ pipewire.access.portal.app_id = org.mozilla.firefox "
                                                      "node.latency = 2048/48000 }"));
    ASSERT_TRUE(waitForStream("org.mozilla.firefox"));
    const uint32_t playerId = streamId("org.mozilla.firefox");
    engine.start(GetParam(), takePath, std::nullopt, false);

    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(runProgram({"pw-metadata", "0", "default.audio.sink", "{ \"name\": \"second-sink\" }"}).status,
              0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(
        runProgram({"pw-metadata", std::to_string(playerId), "target.object", "tidemark-null-sink"}).status,
        0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    engine.teardown();

    const RampHeard take = rampHeardIn(readTake(takePath));
    ASSERT_GE(take.last, 0);
    EXPECT_EQ(take.last, rampFrames - 1) << "the take holds the ramp to its end";
    // While a stream moves, the server may run cycles without the capture: the take keeps its timeline
    // with silence for them and marks it. From PipeWire 1.4 on, a loaded server also drops a buffer or two
    // of the player's at each move, and once in a while plays one twice, before any recorder sees them
    // (pw-record of the player loses them the same way): those alone may go unsaid.
    constexpr int moves = 2;
    constexpr int64_t playerBuffer = 2048;
    int major = 0, minor = 0;
    std::sscanf(pw_get_library_version(), "%d.%d", &major, &minor);
    const bool serverDropsAtMoves = major > 1 || (major == 1 && minor >= 4);
    int64_t marked = 0;
    std::ostringstream marks;
    for (const Dropout& dropout : engine.dropouts()) {
        marked += dropout.frames;
        marks << " " << dropout.frames << " at " << dropout.frame << ";";
    }
    const std::string seen = "take:" + take.jumps + " marks:" + marks.str();
    EXPECT_LE(take.backwards, serverDropsAtMoves ? moves : 0) << seen;
    EXPECT_LE(take.missing, marked + (serverDropsAtMoves ? moves * 2 * playerBuffer : 0)) << seen;
}

INSTANTIATE_TEST_SUITE_P(Sources, CaptureOutputChange,
                         testing::Values(CaptureSource::system, CaptureSource::browsers),
                         [](const auto& info) {
                             return info.param == CaptureSource::system ? "system" : "browsers";
                         });

// ---- a recording process stopped for a moment

struct RecorderStopRow {
    const char* name;
    std::chrono::milliseconds stop; // 0: never stopped
    double lostAtLeast;             // seconds: the graph's cycles of the stop, less one for its ends
};

class CaptureRecorderStopped : public CapturePipeWire, public testing::WithParamInterface<RecorderStopRow> {};

// A loaded machine may keep any process from a cycle or two, the recorder's and the player's too: the
// player's ramp names the clock, so that what the take must hold is known even then.
TEST_P(CaptureRecorderStopped, theTakeRunsWithTheGraphsClockAndMarksTheSilenceWhereFramesWereLost) {
    const auto player = TonePlayer::clockRamp();
    ASSERT_TRUE(player->waitUntilPlaying());
    BackgroundProgram recorder(tapTestSayingItsPid("4", takePath));
    const auto pidLine = recorder.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(pidLine);
    for (int line = 0; line < 2; ++line) // started, and one second recorded
        ASSERT_TRUE(recorder.readLine(std::chrono::seconds(5)));
    if (GetParam().stop.count() > 0) {
        StoppedProcess stopped(std::stoi(*pidLine));
        std::this_thread::sleep_for(GetParam().stop);
    }
    struct Mark {
        int64_t frame, frames;
    };
    std::vector<Mark> marks;
    for (;;) {
        const auto line = recorder.readLine(std::chrono::seconds(10));
        ASSERT_TRUE(line);
        long long frame = 0, frames = 0;
        if (std::sscanf(line->c_str(), "TAPTEST dropout frame=%lld frames=%lld", &frame, &frames) == 2)
            marks.push_back({frame, frames});
        if (line->starts_with("TAPTEST done")) break;
    }

    // In a take that keeps time, every frame lies as far from the clock frame it names as the first one.
    const Take take = readTake(takePath);
    std::vector<int64_t> loud;
    int64_t drift = 0, driftFrame = -1, driftSigned = 0;
    for (int64_t i = 0; i < take.frames; ++i)
        if (take.samples[2 * i] > 0.05f) {
            if (!loud.empty()) {
                const int64_t moved = (clockRampFrame(take.samples[2 * i]) - i) -
                                      (clockRampFrame(take.samples[2 * loud.front()]) - loud.front());
                // The ramp starts again every period: a move by one is none.
                const int64_t wrapped =
                    (moved % clockRampPeriod + clockRampPeriod + clockRampPeriod / 2) % clockRampPeriod -
                    clockRampPeriod / 2;
                if (std::abs(wrapped) > drift) {
                    drift = std::abs(wrapped);
                    driftFrame = i;
                    driftSigned = wrapped;
                }
            }
            loud.push_back(i);
        }
    ASSERT_GT(loud.size(), static_cast<size_t>(2 * sampleRate));
    constexpr int64_t tolerance = sampleRate / 100; // 10 ms
    std::ostringstream marked;
    for (const Mark& mark : marks) marked << " " << mark.frames << " at " << mark.frame << ";";
    // Negative: the take holds more frames than the clock ran (a cycle twice, or lost frames counted
    // twice); positive: fewer (a cycle lost unmarked).
    EXPECT_LE(drift, tolerance) << "the take lost time against the graph's clock: " << driftSigned
                                << " frames, reached at take frame " << driftFrame
                                << "; marks:" << marked.str();
    // Every silence between two sounding frames, by its first frame. A cycle the player missed is one too.
    std::map<int64_t, int64_t> gaps;
    for (size_t k = 1; k < loud.size(); ++k)
        if (loud[k] - loud[k - 1] > 1) gaps[loud[k - 1] + 1] = loud[k] - loud[k - 1] - 1;
    // The silence that holds a stretch of frames; gaps.end() when none does.
    const auto silenceHolding = [&](int64_t first, int64_t count) {
        auto gap = gaps.upper_bound(first + tolerance);
        if (gap == gaps.begin()) return gaps.end();
        --gap;
        return gap->first + gap->second + tolerance >= first + count ? gap : gaps.end();
    };
    for (const Mark& mark : marks)
        EXPECT_NE(silenceHolding(mark.frame, mark.frames), gaps.end())
            << "the " << mark.frames << " frames lost at frame " << mark.frame << " are silence in the take";
    if (GetParam().lostAtLeast > 0) {
        ASSERT_FALSE(gaps.empty()) << "the stop is silence in the take";
        const auto longest = std::max_element(
            gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_GT(longest->second, GetParam().lostAtLeast * sampleRate) << "the stop is silence in the take";
        EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const Mark& mark) {
            return silenceHolding(mark.frame, mark.frames) == longest;
        })) << "the stop is marked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, CaptureRecorderStopped,
    // The stream holds a cycle or two of about 43 ms: a stop of 0.2 s already loses frames.
    testing::Values(RecorderStopRow{"forOneAndAHalfSeconds", std::chrono::milliseconds(1500), 1.4},
                    RecorderStopRow{"forAFifthOfASecond", std::chrono::milliseconds(200), 0.1},
                    RecorderStopRow{"never", std::chrono::milliseconds(0), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a recording process that is killed

TEST_F(CapturePipeWire, aTakeCutShortBySigkillOpensWithAllButItsLastSecond) {
    writeSignal(dir / "loud.wav", 0, 10.0, 0.25f);
    BackgroundProgram player(pwPlay(dir / "loud.wav"));
    ASSERT_TRUE(waitForStream("pw-cat"));
    BackgroundProgram recorder(tapTestSayingItsPid("30", takePath));
    const auto pidLine = recorder.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(pidLine);
    const pid_t pid = std::stoi(*pidLine);
    long long framesBeforeKill = 0;
    for (int line = 0; line < 4; ++line) {
        const auto text = recorder.readLine(std::chrono::seconds(5));
        ASSERT_TRUE(text);
        std::sscanf(text->c_str(), "TAPTEST peak L %*f R %*f dBFS frames %lld", &framesBeforeKill);
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_GE(framesBeforeKill, 2 * sampleRate);

    const ProgramResult analysis = runTidemark({"--analyze", takePath.string()});
    EXPECT_EQ(analysis.status, 0) << analysis.out;
    EXPECT_TRUE(analysis.out.starts_with("ANALYZE ")) << analysis.out;
    const Take take = readTake(takePath);
    EXPECT_GE(take.frames, framesBeforeKill - sampleRate);
    EXPECT_NEAR(dB(peakOf(take.samples)), dB(0.25f), levelToleranceDB);
}

} // namespace
