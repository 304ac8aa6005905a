// mpv with its MPRIS plugin on a private session bus, playing silence into the audio graph: what
// "--nowplaying" prints of it, and the watcher following it with a fake take position.

#include "nowplaying/now_playing_watcher.h"
#include "platform/mpris_now_playing.h"
#include "support/media_player.h"
#include "support/private_bus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A player needs a moment to appear on the bus and load its file; asks until the answer is as expected or
// ten seconds have passed, and returns the last answer.
ProgramResult askUntil(const std::string& expectedLine) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto result = runTidemark({"--nowplaying"});
        if (result.out == expectedLine + "\n" || std::chrono::steady_clock::now() > deadline) return result;
        std::this_thread::sleep_for(200ms);
    }
}

class NowPlayingWithMpv : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (mpvMprisPlugin().empty())
            GTEST_SKIP() << "mpv's MPRIS plugin (Debian package mpv-mpris) is missing";
    }

    TempDir folder;
};

TEST_P(NowPlayingWithMpv, PrintsTheTaggedFileAndWhetherItPlays) {
    const bool paused = GetParam();
    // Shell syntax and non-ASCII text must come through as they are.
    const std::string title = "Tide $(touch pwned); `id` | \"Ünï\" 東京";
    const std::string artist = "Aria & the 'Marks'";
    const std::string album = "Tides: Live — 東京";
    writeTaggedSilence(folder / "song.flac", 4.5, title, artist, album);
    const auto player = startMpv({folder / "song.flac"}, paused);

    const std::string expected = "NOWPLAYING title=" + title + " | artist=" + artist +
                                 " | duration=4.5 | client=mpv | playing=" + (paused ? "false" : "true") +
                                 "\nNOWPLAYING album=" + album + " | track=0 | cover=";
    const auto result = askUntil(expected);
    EXPECT_EQ(result.out, expected + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Playing, NowPlayingWithMpv, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Paused" : "Playing";
                         });

// Frames at 48 kHz since the watcher's test began: a take that only moves forward.
NowPlayingWatcher::Position clockPosition() {
    const auto begin = std::chrono::steady_clock::now();
    return [begin] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                   .count() *
               48;
    };
}

NowPlayingWatcher::Accept acceptOnly(std::string client) {
    return [client](const std::string& seen) { return seen == client; };
}

struct Album {
    TempDir folder;
    std::vector<std::filesystem::path> files;
    Album() {
        for (const auto& [title, artist] : {std::pair{"One", "Band"}, {"Two", "Band"}, {"Three", "Guest"}}) {
            files.push_back(folder / (std::string(title) + ".flac"));
            writeTaggedSilence(files.back(), 3.0, title, artist);
        }
    }
};

class WatcherFollowingMpv : public testing::Test {
  protected:
    void SetUp() override {
        if (mpvMprisPlugin().empty())
            GTEST_SKIP() << "mpv's MPRIS plugin (Debian package mpv-mpris) is missing";
    }

    // Waits until the query sees mpv with its first title.
    static bool playerVisible() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto info = MprisNowPlaying::read(); info && info->title == "One") return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    Album album;
};

TEST_F(WatcherFollowingMpv, GaplessPlaylistGivesEveryTitleInOrderAtIncreasingFrames) {
    NowPlayingWatcher watcher(&MprisNowPlaying::read);
    const auto player = startMpv(album.files, false);
    watcher.start(clockPosition(), acceptOnly("mpv"));
    // mpv quits after the last file, which closes its output.
    EXPECT_EQ(player->readLine(30s), std::nullopt);
    const auto marks = watcher.stop();

    // Between two files mpv may report the next file's name for a moment, before its tags are read; the
    // watcher rightly marks what the player said, and the test looks past it.
    std::vector<std::tuple<std::string, std::string, double>> seen;
    for (const auto& mark : marks)
        if (!mark.title.ends_with(".flac")) seen.emplace_back(mark.title, mark.artist, mark.duration);
    EXPECT_EQ(seen, (std::vector<std::tuple<std::string, std::string, double>>{
                        {"One", "Band", 3.0}, {"Two", "Band", 3.0}, {"Three", "Guest", 3.0}}));
    for (size_t i = 1; i < marks.size(); ++i) EXPECT_GT(marks[i].frame, marks[i - 1].frame);
}

TEST_F(WatcherFollowingMpv, PausedPlayerGivesNoMarks) {
    const auto player = startMpv(album.files, true);
    ASSERT_TRUE(playerVisible());
    NowPlayingWatcher watcher(&MprisNowPlaying::read);
    watcher.start(clockPosition(), acceptOnly("mpv"));
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(watcher.stop().empty());
}

TEST_F(WatcherFollowingMpv, RejectedClientGivesNoMarks) {
    const auto player = startMpv(album.files, false);
    ASSERT_TRUE(playerVisible());
    NowPlayingWatcher watcher(&MprisNowPlaying::read);
    watcher.start(clockPosition(), acceptOnly("firefox"));
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(watcher.stop().empty());
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The bus must exist before the first connection, and the connection wants an application object.
    std::unique_ptr<PrivateBus> bus;
    if (!testing::GTEST_FLAG(list_tests)) bus = std::make_unique<PrivateBus>();
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
