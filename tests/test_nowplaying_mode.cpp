// "--nowplaying" against fake players on a private session bus, for answers a real player never gives, and
// with no player at all.

#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(NowPlayingWithoutPlayer, SaysNoneAndExitsOne) {
    PrivateBus bus;
    const auto result = runTidemark({"--nowplaying"});
    EXPECT_EQ(result.out, "NOWPLAYING none\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
}

TEST(NowPlayingWithoutPlayer, NoSessionBusAtAllSaysNone) {
    TempDir folder;
    const auto result = runTidemark(
        {"--nowplaying"}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "none").string()}});
    EXPECT_EQ(result.out, "NOWPLAYING none\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
}

// One fake player: its bus name, then its options (see fake_mpris_player.cpp).
using FakePlayerLine = std::vector<std::string>;

struct FakeCase {
    const char* name;
    std::vector<FakePlayerLine> players;
    std::string expected; // the whole output line
};

class NowPlayingWithFakePlayers : public testing::TestWithParam<FakeCase> {
  protected:
    PrivateBus bus;
};

TEST_P(NowPlayingWithFakePlayers, ReadsWhatThePlayersSay) {
    std::vector<std::unique_ptr<BackgroundProgram>> players;
    for (const auto& line : GetParam().players) {
        std::vector<std::string> command{FAKE_MPRIS_PLAYER};
        command.insert(command.end(), line.begin(), line.end());
        players.push_back(std::make_unique<BackgroundProgram>(command));
        ASSERT_EQ(players.back()->readLine(10s), "ready") << line.front();
    }
    const auto asked = std::chrono::steady_clock::now();
    const auto result = runTidemark({"--nowplaying"});
    // A player that never answers costs the 2 s deadline, not the bus's own 25 s.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s);
    EXPECT_EQ(result.out, GetParam().expected + "\n");
    EXPECT_EQ(result.status, GetParam().expected == "NOWPLAYING none" ? 1 : 0);
    EXPECT_EQ(result.err, "");
}

const std::string mpris = "org.mpris.MediaPlayer2.";

FakePlayerLine playingTitled(const std::string& name, const std::string& title) {
    return {mpris + name, "--status", "Playing", "--meta", "xesam:title", "s", title};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NowPlayingWithFakePlayers,
    testing::Values(
        FakeCase{"AllFields",
                 {{mpris + "fake.instance77", "--status", "Playing", "--desktop-entry", "org.example.Tunes",
                   "--meta", "xesam:title", "s", "Song", "--meta", "xesam:artist", "as", "A|B", "--meta",
                   "mpris:length", "x", "187500000"}},
                 "NOWPLAYING title=Song | artist=A, B | album= | track=0 | duration=187.5 | cover= | "
                 "client=org.example.Tunes | playing=true"},
        FakeCase{"AlbumTrackAndArtworkFile",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:album", "s", " Tides:\tLive ", "--meta", "xesam:trackNumber", "i", "7", "--meta",
                   "mpris:artUrl", "s", "file:///tmp/.org.chromium.Chromium.a%20b/art%C3%BC.jpg"}},
                 "NOWPLAYING title=Song | artist= | album=Tides: Live | track=7 | duration=0.0 | "
                 "cover=/tmp/.org.chromium.Chromium.a b/artü.jpg | client=fake | playing=true"},
        FakeCase{"ArtworkAsAPlainPathAndTrackAsInt64",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:trackNumber", "x", "12", "--meta", "mpris:artUrl", "s", "/home/user/cover.png"}},
                 "NOWPLAYING title=Song | artist= | album= | track=12 | duration=0.0 | "
                 "cover=/home/user/cover.png | client=fake | playing=true"},
        FakeCase{"ArtworkOnTheNetworkIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:artUrl", "s", "https://example.org/cover.jpg"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"ArtworkOfARelativePathIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:artUrl", "s", "cover.jpg"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"ArtworkOfAnotherSchemeIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:artUrl", "s", "data:image/png;base64,iVBORw0KGgo="}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"TrackNotAPositiveNumberIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:trackNumber", "s", "3", "--meta", "xesam:album", "x", "5"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"TrackZeroOrNegativeIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:trackNumber", "i", "-2"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"ClientFromTheBusNameWithoutInstance",
                 {playingTitled("fake.instance_1_23", "Song")},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"ClientFromAPlainBusName",
                 {playingTitled("fake", "Song")},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"TitleAndArtistTrimmedLineBreaksAsSpaces",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", " \tTwo\nLines\r ",
                   "--meta", "xesam:artist", "as", " A |  | B\t"}},
                 "NOWPLAYING title=Two Lines | artist=A, B | album= | track=0 | duration=0.0 | cover= | "
                 "client=fake | playing=true"},
        FakeCase{"ArtistAsOnePlainString",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:artist", "s", "Solo"}},
                 "NOWPLAYING title=Song | artist=Solo | album= | track=0 | duration=0.0 | cover= | "
                 "client=fake | playing=true"},
        FakeCase{"LengthAsTextIsNoLength",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "s", "213000000"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"LengthUnsigned",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "t", "213000000"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=213.0 | cover= | client=fake "
                 "| playing=true"},
        FakeCase{"LengthAsDouble",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "d", "1500000"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=1.5 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"NegativeLengthMeansUnknown",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "x", "-1"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=true"},
        FakeCase{"NoStatusIsNotPlaying",
                 {{mpris + "fake", "--meta", "xesam:title", "s", "Song"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=fake | "
                 "playing=false"},
        FakeCase{"BlankTitleIsNothing", {playingTitled("fake", " \t ")}, "NOWPLAYING none"},
        FakeCase{"TitleNotTextIsNothing",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "x", "5"}},
                 "NOWPLAYING none"},
        FakeCase{"NoTitleIsNothing",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:artist", "as", "A"}},
                 "NOWPLAYING none"},
        FakeCase{"NoMetadataIsNothing", {{mpris + "fake", "--status", "Stopped"}}, "NOWPLAYING none"},
        FakeCase{"PlayingPlayerWinsOverAnEarlierPausedOne",
                 {{mpris + "aaa", "--status", "Paused", "--meta", "xesam:title", "s", "Paused song"},
                  playingTitled("zzz", "Playing song")},
                 "NOWPLAYING title=Playing song | artist= | album= | track=0 | duration=0.0 | cover= | "
                 "client=zzz | playing=true"},
        FakeCase{"NonePlayingGivesTheFirstPlayer",
                 {{mpris + "zzz", "--status", "Paused", "--meta", "xesam:title", "s", "Later"},
                  {mpris + "aaa", "--status", "Stopped", "--meta", "xesam:title", "s", "First"}},
                 "NOWPLAYING title=First | artist= | album= | track=0 | duration=0.0 | cover= | client=aaa | "
                 "playing=false"},
        FakeCase{"SilentPlayerAloneIsNothing", {{mpris + "hung", "--silent"}}, "NOWPLAYING none"},
        FakeCase{"SilentPlayerDoesNotHideTheOthers",
                 {{mpris + "aaa", "--silent"},
                  {mpris + "zzz", "--status", "Paused", "--meta", "xesam:title", "s", "Song"}},
                 "NOWPLAYING title=Song | artist= | album= | track=0 | duration=0.0 | cover= | client=zzz | "
                 "playing=false"},
        FakeCase{"NotAPlayerNameIsIgnored",
                 {{"org.mpris.MediaPlayer", "--status", "Playing", "--meta", "xesam:title", "s", "Song"}},
                 "NOWPLAYING none"}),
    [](const testing::TestParamInfo<FakeCase>& info) { return info.param.name; });

} // namespace
