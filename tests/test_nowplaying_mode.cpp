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

// A bus without players gives a normal answer and not an error: the program prints its one line,
// exits with 1 and leaves standard error empty. The output is compared whole, so an extra line or
// a missing newline fails the test too.
TEST(NowPlayingWithoutPlayer, SaysNoneAndExitsOne) {
    PrivateBus bus;
    const auto result = runTidemark({"--nowplaying"});
    EXPECT_EQ(result.out, "NOWPLAYING none\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
}

TEST(NowPlayingWithoutPlayer, NoSessionBusAtAllSaysNone) {
    TempDir folder;
    // The address names a socket path in a folder that was just made and holds nothing, so
    // connecting to the bus must fail. The expected line, status and silence are the same as on a
    // bus without players: a caller sees no difference between the two.
    const auto result = runTidemark(
        {"--nowplaying"}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "none").string()}});
    EXPECT_EQ(result.out, "NOWPLAYING none\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
}

// One fake player: its bus name, then its options (see fake_mpris_player.cpp).
using FakePlayerLine = std::vector<std::string>;

// One row of the table below: the players to start and the output the program must then print. The
// exit status has no field of its own, because the test derives it from the expected text.
struct FakeCase {
    // Becomes the last part of the test's name through the lambda that ends the table. GoogleTest
    // therefore needs it to be unique among the rows and made of ASCII letters, digits and
    // underscores.
    const char* name;
    // Started in this order, which need not be the order the program prefers. In
    // NonePlayingGivesTheFirstPlayer "zzz" starts before "aaa", yet "aaa" is expected, so first
    // means first by name. A playing player comes before that rule: with "aaa" paused and "zzz"
    // playing, "zzz" is the answer.
    std::vector<FakePlayerLine> players;
    // Written without the final newline, which the test adds. A found player gives two lines,
    // joined here by an inner newline; "NOWPLAYING none" stands alone and also turns the expected
    // status into 1.
    std::string expected; // the whole output line
};

// GoogleTest builds a new fixture for each row, so each row has its own bus and many of them can
// use the name "fake" without meeting a player of another row. The bus is a member while the
// players are local to the test body, so the player objects are destroyed before the bus object.
class NowPlayingWithFakePlayers : public testing::TestWithParam<FakeCase> {
  protected:
    PrivateBus bus;
};

// Starts the row's players one after another, runs the program once against them and checks time,
// output, status and standard error. The time limit applies to all rows, though it matters most
// for those with a "--silent" player.
TEST_P(NowPlayingWithFakePlayers, ReadsWhatThePlayersSay) {
    std::vector<std::unique_ptr<BackgroundProgram>> players;
    for (const auto& line : GetParam().players) {
        // The command is the fake player's path followed by the row's strings unchanged: bus name
        // first, then options. The name has to be there, since the failure message below reads the
        // front of the line.
        std::vector<std::string> command{FAKE_MPRIS_PLAYER};
        command.insert(command.end(), line.begin(), line.end());
        players.push_back(std::make_unique<BackgroundProgram>(command));
        // Waiting for "ready" before going on keeps the start order equal to the row's order and
        // makes sure that the program is not asked before the players have reported in. ASSERT
        // ends the test here, because the output would mean nothing with a player absent.
        ASSERT_EQ(players.back()->readLine(10s), "ready") << line.front();
    }
    // Taken after the last player is ready, so their start-up does not count. The limit of 8 s
    // leaves 6 s above the 2 s deadline for a slow machine and still lies far below 25 s. The
    // steady clock is not moved by changes to the system time.
    const auto asked = std::chrono::steady_clock::now();
    const auto result = runTidemark({"--nowplaying"});
    // A player that never answers costs the 2 s deadline, not the bus's own 25 s.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s);
    EXPECT_EQ(result.out, GetParam().expected + "\n");
    // Status 0 means that a player with a title was found, not that it is playing: the rows with
    // playing=false expect 0 as well.
    EXPECT_EQ(result.status, GetParam().expected == "NOWPLAYING none" ? 1 : 0);
    EXPECT_EQ(result.err, "");
}

// The final dot belongs to the prefix. NotAPlayerNameIsIgnored uses the same name without the dot
// and expects "none". What follows the prefix supplies the client: "fake" gives client=fake, and
// "fake.instance_1_23" gives client=fake too, without its instance part.
const std::string mpris = "org.mpris.MediaPlayer2.";

// The shortest line that yields an answer, since a row without a usable title expects "none". Each
// "--meta" takes three strings: key, D-Bus type and value. The types are "s" for text, "as" for a
// list of texts, "i" and "x" for signed 32 and 64 bit integers, "t" for unsigned 64 bit and "d"
// for a double. The rows vary them on purpose, as the same value under another type can count as
// absent.
FakePlayerLine playingTitled(const std::string& name, const std::string& title) {
    return {mpris + name, "--status", "Playing", "--meta", "xesam:title", "s", title};
}

// Lengths are in microseconds: 187500000 becomes duration=187.5, while -1 or a length sent as text
// becomes 0.0. The bar in "A|B" separates list entries, which come out as "A, B"; blank entries
// vanish, so " A |  | B\t" gives the same. Covers are kept for file URLs, with %20 decoded to a
// space and %C3%BC to "ü", and for absolute paths; other forms leave the field empty. A desktop
// entry replaces the client taken from the bus name, as the first row shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, NowPlayingWithFakePlayers,
    testing::Values(
        FakeCase{
            "AllFields",
            {{mpris + "fake.instance77", "--status", "Playing", "--desktop-entry", "org.example.Tunes",
              "--meta", "xesam:title", "s", "Song", "--meta", "xesam:artist", "as", "A|B", "--meta",
              "mpris:length", "x", "187500000"}},
            "NOWPLAYING title=Song | artist=A, B | duration=187.5 | client=org.example.Tunes | playing=true\n"
            "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"AlbumTrackAndArtworkFile",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:album", "s", " Tides:\tLive ", "--meta", "xesam:trackNumber", "i", "7", "--meta",
                   "mpris:artUrl", "s", "file:///tmp/.org.chromium.Chromium.a%20b/art%C3%BC.jpg"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album=Tides: Live | track=7 | cover=/tmp/.org.chromium.Chromium.a b/artü.jpg"},
        FakeCase{"ArtworkAsAPlainPathAndTrackAsInt64",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:trackNumber", "x", "12", "--meta", "mpris:artUrl", "s", "/home/user/cover.png"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=12 | cover=/home/user/cover.png"},
        FakeCase{"ArtworkOnTheNetworkIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:artUrl", "s", "https://example.org/cover.jpg"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"ArtworkOfARelativePathIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:artUrl", "s", "cover.jpg"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"ArtworkOfAnotherSchemeIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:artUrl", "s", "data:image/png;base64,iVBORw0KGgo="}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"TrackNotAPositiveNumberIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:trackNumber", "s", "3", "--meta", "xesam:album", "x", "5"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"TrackZeroOrNegativeIsNone",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:trackNumber", "i", "-2"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"ClientFromTheBusNameWithoutInstance",
                 {playingTitled("fake.instance_1_23", "Song")},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"ClientFromAPlainBusName",
                 {playingTitled("fake", "Song")},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"TitleAndArtistTrimmedLineBreaksAsSpaces",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", " \tTwo\nLines\r ",
                   "--meta", "xesam:artist", "as", " A |  | B\t"}},
                 "NOWPLAYING title=Two Lines | artist=A, B | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"ArtistAsOnePlainString",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "xesam:artist", "s", "Solo"}},
                 "NOWPLAYING title=Song | artist=Solo | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"LengthAsTextIsNoLength",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "s", "213000000"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"LengthUnsigned",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "t", "213000000"}},
                 "NOWPLAYING title=Song | artist= | duration=213.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"LengthAsDouble",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "d", "1500000"}},
                 "NOWPLAYING title=Song | artist= | duration=1.5 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"NegativeLengthMeansUnknown",
                 {{mpris + "fake", "--status", "Playing", "--meta", "xesam:title", "s", "Song", "--meta",
                   "mpris:length", "x", "-1"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"NoStatusIsNotPlaying",
                 {{mpris + "fake", "--meta", "xesam:title", "s", "Song"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=fake | playing=false\n"
                 "NOWPLAYING album= | track=0 | cover="},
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
                 "NOWPLAYING title=Playing song | artist= | duration=0.0 | client=zzz | playing=true\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"NonePlayingGivesTheFirstPlayer",
                 {{mpris + "zzz", "--status", "Paused", "--meta", "xesam:title", "s", "Later"},
                  {mpris + "aaa", "--status", "Stopped", "--meta", "xesam:title", "s", "First"}},
                 "NOWPLAYING title=First | artist= | duration=0.0 | client=aaa | playing=false\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"SilentPlayerAloneIsNothing", {{mpris + "hung", "--silent"}}, "NOWPLAYING none"},
        FakeCase{"SilentPlayerDoesNotHideTheOthers",
                 {{mpris + "aaa", "--silent"},
                  {mpris + "zzz", "--status", "Paused", "--meta", "xesam:title", "s", "Song"}},
                 "NOWPLAYING title=Song | artist= | duration=0.0 | client=zzz | playing=false\n"
                 "NOWPLAYING album= | track=0 | cover="},
        FakeCase{"NotAPlayerNameIsIgnored",
                 {{"org.mpris.MediaPlayer", "--status", "Playing", "--meta", "xesam:title", "s", "Song"}},
                 "NOWPLAYING none"}),
    [](const testing::TestParamInfo<FakeCase>& info) { return info.param.name; });

} // namespace
