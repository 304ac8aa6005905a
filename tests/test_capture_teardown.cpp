// Takes that end while buffers flow, on the real PipeWire graph of the private audio session, with both
// cores kept busy: the capture stream's real-time callback must never meet a stream that is going away.
// Also run under ThreadSanitizer (make test-threads).
#include "capture/capture_engine.h"
#include "platform/pipewire_audio_server.h"
#include "support/background_program.h"
#include "support/temp_dir.h"
#include "support/tone_player.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sndfile.h>
#include <thread>

namespace {

constexpr int cycles = 200;

// One spinning process per core for as long as it lives, at the lowest priority: they take every idle moment
// of the cores, so that the test's own threads are preempted at any point, yet leave them enough time to run
// their hundreds of takes under ThreadSanitizer. Each spins in a session of its own, whose scheduling group
// is made the least of all: in `make test`, where the other checks run in groups of their own, a spinner in
// this test's group would take that group's share of the cores from them, not only what is idle.
class BusyCores {
  public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            spinners_.push_back(std::make_unique<BackgroundProgram>(std::vector<std::string>{
                "setsid", "--wait", "setpriv", "--pdeathsig", "KILL", "--", "nice", "-n", "19", "sh", "-c",
                "echo 19 2>/dev/null >/proc/self/autogroup; while :; do :; done"}));
    }

  private:
    std::vector<std::unique_ptr<BackgroundProgram>> spinners_;
};

int64_t framesInFile(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return info.frames;
}

TEST(CaptureTeardown, hundredsOfTakesEndWhileAStreamPlaysOnBusyCores) {
    {
        PipeWireAudioServer probe;
        ASSERT_EQ(probe.connect(), 0) << "no PipeWire server in this session: this test runs inside "
                                         "scripts/audio-session (make test starts one)";
    }
    // The tone plays from this process; its identity as the only prefix makes it the stream to take.
    TonePlayer tone(440, 0.25f);
    ASSERT_TRUE(tone.waitUntilPlaying());
    const std::string ownIdentity = program_invocation_short_name;

    TempDir dir;
    CaptureEngine engine(std::make_unique<PipeWireAudioServer>());
    std::mt19937 random(9);
    std::uniform_int_distribution<int> extraMicroseconds(0, 20000);
    BusyCores busy;
    int takesWithSound = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const auto path = dir / ("take" + std::to_string(cycle % 2) + ".caf");
        // A take is only ever created new: the one before last, checked already, makes way.
        std::filesystem::remove(path);
        engine.start(CaptureSource::browsers, path, ownIdentity, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (engine.shared().frames.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Somewhere inside a cycle of the graph, so that some teardowns meet the callback at work.
        std::this_thread::sleep_for(std::chrono::microseconds(extraMicroseconds(random)));
        engine.teardown();
        takesWithSound += engine.shared().frames.load() > 0;
        ASSERT_EQ(framesInFile(path), engine.shared().frames.load()) << "take " << cycle;
    }
    EXPECT_GT(takesWithSound, cycles * 9 / 10);
}

} // namespace
