/*
 * Runs a CaptureEngine against a fake audio server and judges each take by the file it leaves and
 * by the shared record the callback updates. A test arranges streams, format or error statuses on
 * the graph it shares with the server, starts the engine, then plays the server's part by
 * delivering buffers, losing frames or failing. Frame counts, peaks and the gate can be read while
 * the take runs, but the file is read back after teardown or after a new start has completed it.
 * Replaced global allocation functions let the last test count what the callback allocates. Tables
 * of rows cover source choice, start failures and buffer shapes.
 */
#include "capture/capture_engine.h"
#include "capture/capture_error.h"
#include "support/fake_audio_server.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <sndfile.h>
#include <thread>
#include <unistd.h>

// Counts the allocations made on the thread that sets `countAllocations`, to prove that the real-time
// callback makes none.
namespace {
thread_local bool countAllocations = false;
thread_local int allocations = 0;
} // namespace

// Both sides go through malloc and free, which the compiler cannot pair up by itself.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    // The flag and the counter are both per thread, so what another thread allocates meanwhile
    // reads its own false flag and does not disturb the count.
    if (countAllocations) ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for no
    // bytes asks for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The size is not needed, because free finds the block by its pointer alone.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
// The library's nothrow forms would allocate with its own new and free here.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations) ++allocations;
    // Null is the answer when memory runs out. This form is noexcept, so throwing bad_alloc here
    // would end the program.
    return std::malloc(size ? size : 1);
}
// The language calls this form when a constructor throws after a nothrow new; ordinary deletes go
// to the forms above.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// What a take file holds once read back. The defaults stand for a file that could not be opened.
struct Take {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    // Without the check an empty Take would divide by zero. 960 samples in 2 channels are 480
    // frames.
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// Reads the whole file as floats. A missing or unreadable file gives an empty Take, so a test that
// compares frames fails with a count of 0 instead of crashing.
Take readTake(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    // The vector must have its full size before the read: sf_readf_float counts in frames but
    // stores one float per channel, so 100 stereo frames need room for 200.
    Take take{info.samplerate, info.channels,
              std::vector<float>(static_cast<size_t>(info.frames * info.channels))};
    sf_readf_float(file, take.samples.data(), info.frames);
    sf_close(file);
    return take;
}

// Interleaved stereo frames whose left sample is `level` times the frame number (from `first`) and right
// sample its negative, so that every frame of a take says where it came from.
std::vector<float> ramp(int64_t first, int64_t frames, float level) {
    std::vector<float> samples;
    for (int64_t k = first; k < first + frames; ++k) {
        // The factor runs from 1 to 1000 and then repeats: frame 0 gives level, frame 999 gives
        // 1000 times level, frame 1000 gives level again. It is never 0, so a ramp holds silence
        // just when its level is 0.
        samples.push_back(level * static_cast<float>(k % 1000 + 1));
        samples.push_back(-level * static_cast<float>(k % 1000 + 1));
    }
    return samples;
}

// Gives each test its own graph, engine and folder. The member order matters: the engine's server
// takes a pointer to the graph, and the take's path is built from the folder, so graph and dir
// must come first.
class CaptureEngineTest : public testing::Test {
  protected:
    std::shared_ptr<FakeGraph> graph = std::make_shared<FakeGraph>();
    CaptureEngine engine{std::make_unique<FakeAudioServer>(graph)};
    TempDir dir;
    std::filesystem::path takePath = dir / "take.caf";

    void start(CaptureSource source = CaptureSource::system, bool waitForSound = false,
               std::optional<std::string> prefix = std::nullopt) {
        // A take is only ever created new; these tests read the last one under the one name.
        std::filesystem::remove(takePath);
        engine.start(source, takePath, prefix, waitForSound);
    }
    void deliverStereo(const std::vector<float>& interleaved) {
        // The buffer's size is in bytes, 4 for each float: 480 stereo frames are 960 samples and
        // 3840 bytes. It points into the caller's vector, which has to live until deliver returns.
        const InputBuffer buffer{interleaved.data(), static_cast<uint32_t>(interleaved.size() * 4), 2};
        graph->deliver(std::span(&buffer, 1));
    }
    // Teardown has to come first, because it completes the file that is then read. The shared
    // record and the dropouts can still be checked afterwards.
    Take finish() {
        engine.teardown();
        return readTake(takePath);
    }
};

TEST(CaptureSourceValueNames, valueNamesRoundTripAndAnyOtherTextIsNoSource) {
    for (const CaptureSource source : allCaptureSources)
        EXPECT_EQ(captureSourceFromRaw(valueName(source)), source);
    EXPECT_EQ(valueName(CaptureSource::browsers), "browsers");
    EXPECT_EQ(valueName(CaptureSource::system), "system");
    EXPECT_EQ(valueName(CaptureSource::application), "application");
    // A capital letter, a trailing space and a shortened name all fail, so the text must match
    // exactly.
    for (const char* other : {"", "Browsers", "system ", "all", "app"})
        EXPECT_EQ(captureSourceFromRaw(other), std::nullopt);
}

// ---- which streams a take links

struct SourceRow {
    const char* name;
    CaptureSource source;
    std::optional<std::string> prefix;
    std::vector<uint32_t> linked;
};

class CaptureSourceChoice : public CaptureEngineTest, public testing::WithParamInterface<SourceRow> {};

TEST_P(CaptureSourceChoice, linksTheStreamsOfTheSource) {
    // Each stream is id, application id and process. Streams 4 and 9 belong to this process, so
    // the system source leaves them out, while the browser source goes by the prefix alone and
    // still takes 9. Stream 8 has no name and is taken by the system source all the same.
    graph->streams = {
        {1, "org.mozilla.firefox", 100}, {2, "mpv", 101},     {3, "chromium", 102},
        {4, "tidemark", ::getpid()},     {5, "Firefox", 103}, {6, "com.google.Chrome.canary", 104},
        {7, "WebKitWebProcess", 105},    {8, "", 106},        {9, "org.mozilla.firefox.preview", ::getpid()}};
    start(GetParam().source, false, GetParam().prefix);
    EXPECT_EQ(graph->linked, GetParam().linked);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureSourceChoice,
    testing::Values(
        SourceRow{"systemTakesAllButItsOwn", CaptureSource::system, std::nullopt, {1, 2, 3, 5, 6, 7, 8}},
        SourceRow{"browsersByPrefixCaseMatters", CaptureSource::browsers, std::nullopt, {1, 3, 6, 7, 9}},
        SourceRow{"aPrefixReplacesTheList", CaptureSource::browsers, "mpv", {2}},
        SourceRow{"aPrefixIsCaseSensitive", CaptureSource::browsers, "Firefox", {5}},
        SourceRow{"systemIgnoresThePrefix", CaptureSource::system, "mpv", {1, 2, 3, 5, 6, 7, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one application as the source

constexpr int64_t ownPid = 4242;

// One rule held against one stream. A rule is binary, then name, and an empty text leaves that
// part out.
struct ApplicationMatchRow {
    const char* name;
    ApplicationRule rule;
    AudioProcess stream; // id, appId, pid, name, binary
    bool matches;
};

class ApplicationMatch : public testing::TestWithParam<ApplicationMatchRow> {};

// With both parts given, both must match. A binary is compared by the last part of its path, so
// "/usr/bin/mpv" fits "mpv" but "/usr/bin/" does not fit "bin". A rule with a name alone accepts
// either the stream's name or its binary. The stream's process is compared with ownPid, which
// shuts out even a stream that fits by name.
TEST_P(ApplicationMatch, takesTheStreamsOfTheApplicationOnly) {
    const ApplicationMatchRow& row = GetParam();
    EXPECT_EQ(matchesApplication(row.rule, row.stream, ownPid), row.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ApplicationMatch,
    testing::Values(
        ApplicationMatchRow{"binaryAndName", {"firefox", "Firefox"}, {1, "", 7, "Firefox", "firefox"}, true},
        ApplicationMatchRow{"theBinaryAsAPath",
                            {"firefox", "Firefox"},
                            {1, "", 7, "Firefox", "/usr/lib/firefox/firefox"},
                            true},
        ApplicationMatchRow{
            "anotherNameOfTheSameBinary", {"chrome", "Chromium"}, {1, "", 7, "Spotify", "chrome"}, false},
        ApplicationMatchRow{
            "theSameNameOfAnotherBinary", {"chrome", "Chromium"}, {1, "", 7, "Chromium", "chromium"}, false},
        ApplicationMatchRow{
            "aBinaryOnlyTakesEveryName", {"mpv", ""}, {1, "", 7, "anything", "/usr/bin/mpv"}, true},
        ApplicationMatchRow{"aBinaryOnlyIsNoName", {"mpv", ""}, {1, "", 7, "mpv", "pw-play"}, false},
        ApplicationMatchRow{"nameOnlyByName", {"", "Rhythmbox"}, {1, "", 7, "Rhythmbox", "rhythmbox"}, true},
        ApplicationMatchRow{
            "nameOnlyByBinary", {"", "rhythmbox"}, {1, "", 7, "Rhythmbox", "/usr/bin/rhythmbox"}, true},
        ApplicationMatchRow{
            "nameOnlyCaseMatters", {"", "rhythmbox"}, {1, "", 7, "Rhythmbox", "rhythm"}, false},
        ApplicationMatchRow{
            "binaryCaseMatters", {"Firefox", "Firefox"}, {1, "", 7, "Firefox", "firefox"}, false},
        ApplicationMatchRow{"aFolderIsNoBinary", {"bin", ""}, {1, "", 7, "mpv", "/usr/bin/"}, false},
        ApplicationMatchRow{
            "tidemarkItselfNever", {"", "Tidemark"}, {1, "", ownPid, "Tidemark", "tidemark"}, false},
        ApplicationMatchRow{"anEmptyRuleTakesNothing", {"", ""}, {1, "", 7, "", ""}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayingApplications, oneEntryForEachBinaryAndNameWithoutTidemarkOrNameless) {
    // Streams 1 and 3 become one entry once the path is cut from the binary. Streams 2 and 5 share
    // a binary but differ in name, so they stay two. Stream 4 has the own process and stream 6
    // neither binary nor name, so both drop out, while 7 stays by its binary. Entries keep the
    // order in which they first appear.
    const std::vector<AudioProcess> streams = {{1, "", 10, "Firefox", "/usr/lib/firefox/firefox"},
                                               {2, "", 11, "Chromium", "chrome"},
                                               {3, "", 10, "Firefox", "firefox"},
                                               {4, "", ownPid, "Tidemark", "tidemark"},
                                               {5, "", 12, "Spotify", "chrome"},
                                               {6, "", 13, "", ""},
                                               {7, "", 14, "", "mpv"}};
    EXPECT_EQ(playingApplications(streams, ownPid),
              (std::vector<ApplicationRule>{
                  {"firefox", "Firefox"}, {"chrome", "Chromium"}, {"chrome", "Spotify"}, {"mpv", ""}}));
    // The label is the rule's name, and the binary stands in when there is none.
    EXPECT_EQ(ApplicationRule({"mpv", ""}).label(), "mpv");
    EXPECT_EQ(ApplicationRule({"chrome", "Spotify"}).label(), "Spotify");
}

TEST(ApplicationTitles, onlyThePlayerOfTheApplicationNamesItsSongs) {
    // The comparison ignores case and accepts a part of the client's text: "Rhythmbox" is found in
    // "org.gnome.Rhythmbox3". A name takes precedence over the binary, so "google-chrome" does not
    // speak for Spotify although both run "chrome". An empty rule matches nothing, not even an
    // empty client.
    const struct {
        ApplicationRule rule;
        const char* client;
        bool names;
    } cases[] = {{{"firefox", "Firefox"}, "firefox", true},
                 {{"rhythmbox", "Rhythmbox"}, "org.gnome.Rhythmbox3", true},
                 {{"chrome", "Spotify"}, "spotify", true},
                 {{"chrome", "Spotify"}, "google-chrome", false},
                 {{"mpv", ""}, "mpv", true},
                 {{"mpv", ""}, "vlc", false},
                 {{"", ""}, "", false}};
    for (const auto& c : cases) EXPECT_EQ(namesApplication(c.rule, c.client), c.names) << c.client;
}

TEST_F(CaptureEngineTest, anApplicationIsTakenAlsoWhenItStartsAgainAndNoOtherEver) {
    const ApplicationRule player{"pw-play", "Tone A"};
    graph->streams = {{1, "", 100, "Tone A", "/usr/bin/pw-play"}, {2, "", 101, "Tone B", "pw-play"}};
    std::filesystem::remove(takePath);
    // Calls the engine directly because the fixture's start has no parameter for an application
    // rule.
    engine.start(CaptureSource::application, takePath, std::nullopt, false, player);
    // The player ends and starts again: a new node, a new process.
    graph->streams.erase(graph->streams.begin());
    graph->appear({3, "", 102, "Tone A", "pw-play"});
    graph->appear({4, "", 103, "Tone B", "pw-play"});
    // This stream fits the rule in binary and name and is refused for its process alone.
    graph->appear({5, "", ::getpid(), "Tone A", "pw-play"});
    // Stream 1 is still listed although it has left the graph's streams, because the list records
    // the links made during the take.
    EXPECT_EQ(graph->linked, (std::vector<uint32_t>{1, 3}));
}

TEST_F(CaptureEngineTest, anApplicationThatDoesNotPlayYetStillStartsATake) {
    graph->streams = {{1, "", 100, "Tone B", "pw-play"}};
    std::filesystem::remove(takePath);
    // An application that is silent now may play later, so the start succeeds without a link. The
    // browser source differs: with no browser playing, its start throws noBrowser.
    EXPECT_NO_THROW(engine.start(CaptureSource::application, takePath, std::nullopt, false, {"", "Tone A"}));
    EXPECT_TRUE(engine.running());
    EXPECT_TRUE(graph->linked.empty());
}

TEST_F(CaptureEngineTest, matchingAndOwnProcessObjectListStreamIdsInTheServersOrder) {
    // The ids are deliberately out of numeric order, so a result that had been sorted would show
    // up.
    graph->streams = {{7, "brave-browser", 1}, {3, "rhythmbox", ::getpid()}, {5, "org.chromium.Chromium", 2}};
    EXPECT_EQ(engine.matching(), (std::vector<uint32_t>{7, 5}));
    EXPECT_EQ(engine.ownStreams(), (std::vector<uint32_t>{3}));
    // A refused connection gives an empty list of processes here, not an exception; a start
    // against the same server throws.
    graph->connectStatus = -ECONNREFUSED;
    EXPECT_TRUE(engine.audioProcesses().empty());
}

TEST_F(CaptureEngineTest, everyBrowserPrefixMatchesAStreamOfThatName) {
    // The added ".x" makes each name longer than its prefix, so a comparison for equality would
    // fail here.
    for (const std::string_view prefix : CaptureEngine::browserPrefixes)
        graph->streams.push_back(
            {static_cast<uint32_t>(graph->streams.size() + 1), std::string(prefix) + ".x", 1});
    EXPECT_EQ(engine.matching().size(), CaptureEngine::browserPrefixes.size());
    EXPECT_EQ(CaptureEngine::browserPrefixes.front(), "com.google.Chrome");
}

TEST_F(CaptureEngineTest, streamsThatAppearDuringATakeAreLinkedWhenTheyBelongToTheSource) {
    graph->streams = {{1, "firefox", 100}};
    start(CaptureSource::browsers);
    graph->appear({2, "totem", 101});
    graph->appear({3, "org.mozilla.firefox", 102});
    EXPECT_EQ(graph->linked, (std::vector<uint32_t>{1, 3}));
    engine.teardown();

    // Stream 1 has to go before the second take. The system source would link it at the start, and
    // the list expected below holds 4 alone.
    graph->streams.clear();
    start(CaptureSource::system);
    graph->appear({4, "totem", 101});
    graph->appear({5, "tidemark", ::getpid()});
    EXPECT_EQ(graph->linked, (std::vector<uint32_t>{4}));
}

// ---- failures: one error each, and the engine idle afterwards

struct FailureRow {
    const char* name;
    // The path is passed by reference so that a row can spoil the take's path as well as the
    // graph.
    std::function<void(FakeGraph&, std::filesystem::path&)> arrange;
    CaptureError expected;
};

class CaptureStartFailure : public CaptureEngineTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(CaptureStartFailure, throwsItsErrorAndLeavesTheEngineIdle) {
    // A browser is playing, so without the row's change this start would find its source. What
    // fails is then what the row arranged.
    graph->streams = {{1, "firefox", 100}};
    GetParam().arrange(*graph, takePath);
    try {
        engine.start(CaptureSource::browsers, takePath, std::nullopt, true);
        FAIL() << "start did not throw";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error, GetParam().expected) << error.text();
    }
    // The rows break different steps of the start, before and after the stream is opened, yet the
    // same idle state is asked of each: not running, no input left on the graph and none wanted.
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(graph->input, nullptr);
    EXPECT_FALSE(graph->wanted);
    engine.teardown(); // idle: nothing to do, and harmless
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CaptureStartFailure,
    testing::Values(FailureRow{"noServer", [](FakeGraph& g, auto&) { g.connectStatus = -ECONNREFUSED; },
                               CaptureError::stream(-ECONNREFUSED)},
                    FailureRow{"noDefaultSink", [](FakeGraph& g, auto&) { g.defaultSink = false; },
                               CaptureError::noOutputDevice()},
                    FailureRow{"noBrowserPlays",
                               [](FakeGraph& g, auto&) {
                                   g.streams = {{2, "mpv", 1}}; // a player, but no browser
                               },
                               CaptureError::noBrowser()},
                    FailureRow{"captureStreamRefused", [](FakeGraph& g, auto&) { g.openStatus = -ETIMEDOUT; },
                               CaptureError::stream(-ETIMEDOUT)},
                    FailureRow{"linkRefused", [](FakeGraph& g, auto&) { g.linkStatus = -EINVAL; },
                               CaptureError::link(-EINVAL)},
                    FailureRow{"startRefused", [](FakeGraph& g, auto&) { g.startStatus = -EIO; },
                               CaptureError::io(-EIO)},
                    FailureRow{"takeFolderMissing",
                               [](FakeGraph&, auto& path) { path = path.parent_path() / "gone" / "t.caf"; },
                               CaptureError::file(-ENOENT)},
                    FailureRow{"takePathIsASymlink",
                               [](FakeGraph&, auto& path) {
                                   // The link's target does not exist, but the link itself does.
                                   // Creating the take must therefore fail with EEXIST and not
                                   // make a file at the place the link points to.
                                   std::filesystem::create_symlink(path.parent_path() / "elsewhere.caf",
                                                                   path);
                               },
                               CaptureError::file(-EEXIST)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureEngineTest, aFailedStartAfterARunningTakeCompletesThatTake) {
    start();
    deliverStereo(ramp(0, 480, 0.01f));
    graph->defaultSink = false;
    // The first take is still running, with no teardown before this call. The start completes that
    // take before it fails on the missing sink, so its 480 frames are readable.
    EXPECT_THROW(engine.start(CaptureSource::system, dir / "next.caf", std::nullopt, false), CaptureError);
    EXPECT_EQ(readTake(takePath).frames(), 480);
}

// ---- the callback: buffer shapes

struct ShapeRow {
    const char* name;
    // Rate, channels, and whether each channel comes in a buffer of its own.
    CaptureFormat format;
    // Blocks as (channels, samples); the engine gets them in this order.
    std::vector<std::pair<uint32_t, std::vector<float>>> blocks;
    std::vector<float> expected; // interleaved stereo in the take
};

class CaptureBufferShapes : public CaptureEngineTest, public testing::WithParamInterface<ShapeRow> {};

TEST_P(CaptureBufferShapes, becomeInterleavedStereoWithTheirPeaks) {
    graph->format = GetParam().format;
    start();
    std::vector<InputBuffer> buffers;
    // The size of a buffer is in bytes. A block without samples is passed as an explicit null,
    // because data() of an empty vector need not be null.
    for (const auto& [channels, samples] : GetParam().blocks)
        buffers.push_back({samples.empty() ? nullptr : samples.data(),
                           static_cast<uint32_t>(samples.size() * 4), channels});
    graph->deliver(buffers);

    const std::vector<float>& expected = GetParam().expected;
    // The peaks are worked out from the expected output, not from the input, so a dropped sample
    // must not raise them: the 0.7 of channels three and four, the 0.9 of the surplus buffer or
    // the 0.3 of a partial frame.
    float peakL = 0, peakR = 0;
    for (size_t i = 0; i < expected.size(); i += 2) {
        peakL = std::max(peakL, std::fabs(expected[i]));
        peakR = std::max(peakR, std::fabs(expected[i + 1]));
    }
    EXPECT_EQ(engine.shared().peakL.load(), peakL);
    EXPECT_EQ(engine.shared().peakR.load(), peakR);
    EXPECT_EQ(engine.shared().frames.load(), static_cast<int64_t>(expected.size() / 2));
    // Compared without tolerance, so the way through the engine and the file may not scale or
    // round a sample.
    EXPECT_EQ(finish().samples, expected);
}

// Two planar buffers give as many frames as the shorter one holds: 2 samples left and 3 right make
// 2 frames. Interleaved data gives whole frames only: 8 samples in 4 channels make 2 frames, and 3
// samples in 2 channels make 1. If one planar buffer has no data, the whole cycle is skipped, the
// other channel included.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CaptureBufferShapes,
    testing::Values(
        ShapeRow{"interleavedStereo",
                 {48000, 2, false},
                 {{2, {0.1f, -0.2f, 0.3f, -0.4f}}},
                 {0.1f, -0.2f, 0.3f, -0.4f}},
        ShapeRow{"planarStereo",
                 {48000, 2, true},
                 {{1, {0.1f, 0.3f}}, {1, {-0.2f, -0.4f}}},
                 {0.1f, -0.2f, 0.3f, -0.4f}},
        ShapeRow{"planarTakesTheLastBuffers",
                 {48000, 2, true},
                 {{1, {0.9f, 0.9f}}, {1, {0.1f, 0.3f}}, {1, {-0.2f, -0.4f, 0.5f}}},
                 {0.1f, -0.2f, 0.3f, -0.4f}},
        ShapeRow{"planarWithTooFewBuffersReadsTheLastAsInterleaved",
                 {48000, 2, true},
                 {{2, {0.1f, -0.2f, 0.3f, -0.4f}}},
                 {0.1f, -0.2f, 0.3f, -0.4f}},
        ShapeRow{
            "monoGoesToBothChannels", {48000, 1, false}, {{1, {0.1f, -0.3f}}}, {0.1f, 0.1f, -0.3f, -0.3f}},
        ShapeRow{
            "zeroChannelsCountAsOne", {48000, 1, false}, {{0, {0.1f, -0.3f}}}, {0.1f, 0.1f, -0.3f, -0.3f}},
        ShapeRow{"fourChannelsKeepTheFirstTwo",
                 {48000, 4, false},
                 {{4, {0.1f, -0.2f, 0.7f, 0.7f, 0.3f, -0.4f, 0.7f, 0.7f}}},
                 {0.1f, -0.2f, 0.3f, -0.4f}},
        ShapeRow{"aPartialFrameIsDropped", {48000, 2, false}, {{2, {0.1f, -0.2f, 0.3f}}}, {0.1f, -0.2f}},
        ShapeRow{"noDataSkipsTheCycle", {48000, 2, false}, {{2, {}}}, {}},
        ShapeRow{"aPlanarBufferWithoutDataSkipsTheCycle", {48000, 2, true}, {{1, {0.1f}}, {1, {}}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureEngineTest, anEmptyBufferListWritesNothing) {
    start();
    // No buffer at all, unlike the rows above that pass a buffer without data.
    graph->deliver({});
    EXPECT_EQ(engine.shared().frames.load(), 0);
}

TEST_F(CaptureEngineTest, aCycleTakesAtMost32768Frames) {
    start();
    // 40000 frames in one cycle are 7232 more than it takes. The first 32768 are kept, and the
    // rest does not turn up later in the file.
    const auto big = ramp(0, 40000, 0.0001f);
    deliverStereo(big);
    EXPECT_EQ(engine.shared().frames.load(), 32768);
    const Take take = finish();
    EXPECT_EQ(take.samples, std::vector<float>(big.begin(), big.begin() + 2 * 32768));
}

TEST_F(CaptureEngineTest, peaksOnlyRiseUntilTheReaderClearsThem) {
    start();
    deliverStereo({0.5f, -0.25f});
    // Peaks are absolute values kept per channel: the left stays at 0.5 because 0.1 is lower,
    // while the right rises from 0.25 to 0.75.
    deliverStereo({0.1f, -0.75f});
    EXPECT_EQ(engine.shared().peakL.load(), 0.5f);
    EXPECT_EQ(engine.shared().peakR.load(), 0.75f);
    // The reader clears a peak by storing 0. The next buffer then sets it afresh, so even 0.1
    // shows after an earlier 0.5.
    engine.shared().peakL = 0;
    deliverStereo({0.1f, 0.0f});
    EXPECT_EQ(engine.shared().peakL.load(), 0.1f);
}

// ---- the callback: bookkeeping and the gate

TEST_F(CaptureEngineTest, withoutWaitingEveryBufferIsWrittenAndLastLoudFollowsTheLoudOnes) {
    start(CaptureSource::system, false);
    EXPECT_FALSE(engine.shared().gated.load());
    deliverStereo(ramp(0, 100, 0.0f));
    EXPECT_EQ(engine.shared().frames.load(), 100);
    // -1 means that no loud buffer has come yet. 0 would not do, since it is also a frame count.
    EXPECT_EQ(engine.shared().lastLoudFrame.load(), -1);
    deliverStereo(ramp(100, 50, 0.01f));
    deliverStereo(ramp(150, 30, loudThreshold / 1000)); // peak at most the threshold: quiet
    EXPECT_EQ(engine.shared().frames.load(), 180);
    // The value is the take's length at the end of the last loud buffer: 100 quiet and 50 loud
    // frames make 150. The 30 quiet frames after it move the frame count to 180 but leave this
    // one.
    EXPECT_EQ(engine.shared().lastLoudFrame.load(), 150);
    EXPECT_FALSE(engine.shared().gated.load());
    EXPECT_EQ(finish().frames(), 180);
}

TEST_F(CaptureEngineTest, waitingWithOnlySilenceWritesNothingAndChangesNothing) {
    start(CaptureSource::system, true);
    for (int i = 0; i < 300; ++i) deliverStereo(ramp(i * 480, 480, 0.0f));
    EXPECT_TRUE(engine.shared().gated.load());
    EXPECT_EQ(engine.shared().frames.load(), 0);
    EXPECT_EQ(engine.shared().peakL.load(), 0);
    EXPECT_EQ(engine.shared().lastLoudFrame.load(), -1);
    // Quiet held back while waiting is discarded at teardown, since a take that never heard sound
    // has no pre-roll to write.
    EXPECT_EQ(finish().frames(), 0);
}

// ---- frames the capture lost

TEST_F(CaptureEngineTest, lostFramesBecomeSilenceOfTheirLengthInTheirPlaceWithAMarkEach) {
    start();
    // The three pieces continue one ramp, so a piece that was moved, repeated or cut would differ
    // from the expected samples.
    const auto first = ramp(0, 4800, 0.0001f), second = ramp(4800, 960, 0.0001f),
               third = ramp(5760, 480, 0.0001f);
    deliverStereo(first);
    graph->lose(2400);
    deliverStereo(second);
    graph->lose(100);
    graph->lose(20); // two gaps in a row stay two marks
    deliverStereo(third);
    graph->lose(300); // a gap at the very end is still written
    EXPECT_EQ(engine.shared().frames.load(), 4800 + 2400 + 960 + 120 + 480 + 300);
    EXPECT_EQ(engine.shared().dropouts.load(), 4);
    const Take take = finish();

    std::vector<float> expected(first);
    // resize appends zeros, which are the expected silence, two samples for each lost frame.
    expected.resize(expected.size() + 2 * 2400);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.resize(expected.size() + 2 * 120);
    expected.insert(expected.end(), third.begin(), third.end());
    expected.resize(expected.size() + 2 * 300);
    EXPECT_EQ(take.samples, expected);
    // Each mark is the position in the take and the length. 4800 + 2400 + 960 puts the second at
    // 8160, its 100 frames put the third at 8260, and 20 + 480 more put the last at 8760.
    EXPECT_EQ(engine.dropouts(), (std::vector<Dropout>{{4800, 2400}, {8160, 100}, {8260, 20}, {8760, 300}}));
}

TEST_F(CaptureEngineTest, framesLostWhileWaitingForSoundAreNoPartOfTheTake) {
    start(CaptureSource::system, true);
    deliverStereo(ramp(0, 480, 0.0f));
    graph->lose(4800);
    deliverStereo(ramp(0, 480, 0.5f));
    EXPECT_EQ(engine.shared().dropouts.load(), 0);
    // The 480 quiet frames held as pre-roll and the 480 loud ones make 960. The 4800 lost between
    // them leave neither silence nor a mark, because the gate was still closed.
    EXPECT_EQ(finish().frames(), 960);
    EXPECT_TRUE(engine.dropouts().empty());
}

TEST_F(CaptureEngineTest, aNewTakeForgetsTheDropoutsOfTheLastOne) {
    start();
    deliverStereo(ramp(0, 480, 0.5f));
    graph->lose(480);
    engine.teardown();
    // The list outlives teardown so that it can be read once the take is complete; the next start
    // is what empties it.
    ASSERT_EQ(engine.dropouts().size(), 1u);
    start();
    EXPECT_TRUE(engine.dropouts().empty());
    EXPECT_EQ(engine.shared().dropouts.load(), 0);
}

class CapturePreRoll : public CaptureEngineTest, public testing::WithParamInterface<double> {};

TEST_P(CapturePreRoll, twoSecondsOfQuietThenSoundWritesTheLastHalfSecondFirst) {
    const double sampleRate = GetParam();
    graph->format = {sampleRate, 2, false};
    start(CaptureSource::system, true);
    EXPECT_EQ(engine.sampleRate(), sampleRate);
    const auto quietFrames = static_cast<int64_t>(2 * sampleRate);
    // The level is tiny but not 0: the highest sample is 0.0001, which must stay too quiet to open
    // the gate, while the ramp still shows which frames were kept and in what order.
    const auto quiet = ramp(0, quietFrames, 1e-7f);
    for (int64_t done = 0; done < quietFrames; done += 512) {
        // The last buffer may be shorter: 96000 frames are 187 buffers of 512 and one of 256.
        const int64_t n = std::min<int64_t>(512, quietFrames - done);
        deliverStereo(std::vector<float>(quiet.begin() + 2 * done, quiet.begin() + 2 * (done + n)));
    }
    const auto loud = ramp(0, 256, 0.001f);
    deliverStereo(loud);

    // 24000 frames at 48000 and 22050 at 44100. The quiet lasts four times as long, so older
    // frames have to give way to newer ones.
    const auto preRoll = static_cast<int64_t>(0.5 * sampleRate);
    EXPECT_FALSE(engine.shared().gated.load());
    EXPECT_EQ(engine.shared().frames.load(), preRoll + 256);
    // Counted from the start of the file, pre-roll included, so at 48000 both numbers are 24256.
    EXPECT_EQ(engine.shared().lastLoudFrame.load(), preRoll + 256);
    std::vector<float> expected(quiet.end() - 2 * preRoll, quiet.end());
    expected.insert(expected.end(), loud.begin(), loud.end());
    const Take take = finish();
    EXPECT_EQ(take.sampleRate, static_cast<int>(sampleRate));
    EXPECT_EQ(take.samples, expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, CapturePreRoll, testing::Values(48000.0, 44100.0));

TEST_F(CaptureEngineTest, aStartResetsTheSharedRecord) {
    start();
    deliverStereo(ramp(0, 100, 0.5f));
    // Starts again without a teardown, while the record still holds 100 frames and loud peaks from
    // the first take. Waiting for sound makes the gate's expected value true.
    start(CaptureSource::system, true);
    const CaptureShared& shared = engine.shared();
    EXPECT_EQ(shared.peakL.load(), 0);
    EXPECT_EQ(shared.peakR.load(), 0);
    EXPECT_EQ(shared.frames.load(), 0);
    EXPECT_EQ(shared.lastLoudFrame.load(), -1);
    EXPECT_EQ(shared.writeError.load(), 0);
    EXPECT_EQ(shared.failure.load(), 0);
    EXPECT_TRUE(shared.gated.load());
}

// ---- a take that breaks

TEST_F(CaptureEngineTest, aLostServerIsTheTakesFailureTheFirstCauseStaysAndTheNextStartClearsIt) {
    start();
    deliverStereo(ramp(0, 480, 0.25f));
    graph->fail(-EPIPE);
    // The second failure must not replace the first, which names the cause. Losing the server also
    // leaves writeError at 0, since that field is for trouble with writing.
    graph->fail(-ENOTCONN);
    EXPECT_EQ(engine.shared().failure.load(), -EPIPE);
    EXPECT_EQ(engine.shared().writeError.load(), 0);
    EXPECT_EQ(finish().frames(), 480);
    EXPECT_EQ(engine.shared().failure.load(), -EPIPE) << "the record keeps the failure after the take";
    start();
    EXPECT_EQ(engine.shared().failure.load(), 0);
}

// Whether the callback still runs when the writer finds the disk full, or the take ends first.
class CaptureFullDisk : public testing::TestWithParam<bool> {};

TEST_P(CaptureFullDisk, countsOnlyTheFramesTheFileHoldsAndFailsWithTheDisksStatus) {
    const bool callbackSeesIt = GetParam();
    SmallDisk disk("256k");
    // Where the small disk cannot be set up the test is skipped, not failed.
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    auto graph = std::make_shared<FakeGraph>();
    CaptureEngine engine(std::make_unique<FakeAudioServer>(graph));
    engine.start(CaptureSource::system, disk / "take.caf", std::nullopt, false);
    const auto buffer = ramp(0, 4800, 0.25f);
    const InputBuffer input{buffer.data(), static_cast<uint32_t>(buffer.size() * 4), 2};
    constexpr int64_t delivered = 20 * 4800; // 750 KB for a disk of 256 KB
    for (int64_t done = 0; done < delivered; done += 4800) graph->deliver(std::span(&input, 1));
    // The callback counts frames as it accepts them, so at this point the count runs ahead of what
    // the disk can hold. It is corrected once the failure is known.
    EXPECT_EQ(engine.shared().frames.load(), delivered);
    if (callbackSeesIt) {
        // Keeps delivering so that the callback runs after the disk has filled, and gives up after
        // 500 waits of 10 ms, about 5 seconds.
        for (int i = 0; i < 500 && engine.shared().failure.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            graph->deliver(std::span(&input, 1));
        }
        EXPECT_EQ(engine.shared().failure.load(), -ENOSPC);
        EXPECT_LT(engine.shared().frames.load(), delivered) << "counted what never reached the file";
    }
    // In the other case no buffer follows the full disk, so teardown itself has to find the error
    // and correct the count. Both cases must end in the same state.
    engine.teardown();
    const CaptureShared& shared = engine.shared();
    EXPECT_EQ(shared.failure.load(), -ENOSPC);
    EXPECT_EQ(shared.writeError.load(), -ENOSPC);
    const Take take = readTake(disk / "take.caf");
    EXPECT_GT(take.frames(), 0);
    EXPECT_EQ(shared.frames.load(), take.frames());
    EXPECT_LE(shared.lastLoudFrame.load(), take.frames());
    // 9600 samples are the 4800 frames of the first buffer, which fit on the disk and must be
    // intact.
    EXPECT_EQ(std::vector<float>(take.samples.begin(), take.samples.begin() + 9600), buffer);
}

INSTANTIATE_TEST_SUITE_P(Moments, CaptureFullDisk, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "whileBuffersFlow" : "atTheLastWrite"; });

TEST(CaptureEngineWrites, aRefusedPreRollOnlyCountsLessAndARefusedLiveBufferIsAWriteError) {
    // A ring of 100 frames takes neither the half second of pre-roll nor a buffer of 480 frames.
    auto graph = std::make_shared<FakeGraph>();
    CaptureEngine engine(std::make_unique<FakeAudioServer>(graph), 100);
    TempDir dir;
    engine.start(CaptureSource::system, dir / "take.caf", std::nullopt, true);
    const auto deliver = [&](const std::vector<float>& interleaved) {
        const InputBuffer buffer{interleaved.data(), static_cast<uint32_t>(interleaved.size() * 4), 2};
        graph->deliver(std::span(&buffer, 1));
    };
    // 48000 quiet frames, so there is pre-roll to write when the gate opens.
    for (int i = 0; i < 100; ++i) deliver(ramp(i * 480, 480, 0.0f));
    deliver(ramp(0, 50, 0.5f));
    // The 50 loud frames fit into the ring and the pre-roll did not, so the take begins with the
    // sound itself. Losing the pre-roll is not reported as an error.
    EXPECT_EQ(engine.shared().frames.load(), 50);
    EXPECT_EQ(engine.shared().writeError.load(), 0);
    // 480 frames can never fit into a ring of 100, however fast it is emptied, so the refusal does
    // not depend on timing.
    deliver(ramp(0, 480, 0.5f));
    EXPECT_EQ(engine.shared().writeError.load(), -ENOBUFS);
    EXPECT_EQ(engine.shared().frames.load(), 530) << "lost frames keep their place in the take";
    // The refused buffer was loud and counts as such, although the file has silence in its place:
    // 50 + 480 = 530.
    EXPECT_EQ(engine.shared().lastLoudFrame.load(), 530);
    EXPECT_EQ(engine.shared().failure.load(), 0) << "a slow disk loses frames but does not end the take";
    engine.teardown();
    const auto take = readTake(dir / "take.caf");
    ASSERT_EQ(take.frames(), 530);
    EXPECT_EQ(take.samples, [] {
        auto samples = ramp(0, 50, 0.5f);
        // Grows the 100 samples to 1060, and the 960 added are zeros for the 480 lost frames.
        samples.resize(2 * 530);
        return samples;
    }()) << "as silence";
    EXPECT_EQ(engine.dropouts(), (std::vector<Dropout>{{50, 480}}));
}

TEST_F(CaptureEngineTest, teardownCompletesTheTakeAndIsHarmlessTwice) {
    // Before the first start there is nothing to end, and the call must do no harm.
    engine.teardown();
    start();
    deliverStereo(ramp(0, 4800, 0.25f));
    engine.teardown();
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(readTake(takePath).frames(), 4800);
    engine.teardown();
    EXPECT_EQ(readTake(takePath).frames(), 4800);
    // The path stays known after teardown, so the finished take can still be found.
    EXPECT_EQ(engine.takePath(), takePath);
}

TEST_F(CaptureEngineTest, theCallbackNeverAllocates) {
    // Waiting for sound brings the closed gate, its opening and the open state into one run.
    start(CaptureSource::system, true);
    // The vectors are built before counting begins, because filling them allocates.
    const auto quiet = ramp(0, 4096, 0.0f);
    const auto loud = ramp(0, 4096, 0.5f);
    const std::vector<float> planarL(4096, 0.25f), planarR(4096, -0.25f);
    const InputBuffer planar[] = {{planarL.data(), 4096 * 4, 1}, {planarR.data(), 4096 * 4, 1}};
    countAllocations = true;
    allocations = 0;
    for (int i = 0; i < 50; ++i) deliverStereo(quiet);
    deliverStereo(loud); // opens the gate: flushes the pre-roll
    for (int i = 0; i < 50; ++i) deliverStereo(loud);
    graph->deliver(planar);
    // A gap has to be recorded without allocating too, including the mark it leaves.
    graph->lose(4096);
    // Counting stops before the checks, whose own allocations would otherwise be added.
    countAllocations = false;
    EXPECT_EQ(allocations, 0);
    // Shows that the gate did open and frames were taken; a callback that did nothing would pass
    // the check above as well.
    EXPECT_GT(engine.shared().frames.load(), 0);
}

} // namespace
