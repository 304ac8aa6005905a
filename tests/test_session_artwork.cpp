// Every exported song carries the artwork that showed while it played, whatever the player does with its
// artwork files afterwards: a take recorded on the fake capture while a player on a private session bus
// moves from one track to the next, its titles read by the real now-playing query.

#include "platform/mpris_now_playing.h"
#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/read_tags.h"
#include "support/run_program.h"
#include "support/session_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>

using namespace std::chrono_literals;

namespace {

using Phase = Session::Phase;

const std::string busName = "org.mpris.MediaPlayer2.artwork";

// The real query, watched: how often the watcher has begun to ask, and which titles the player gave. Once
// the watcher begins the next query, everything of the poll before is done.
class WatchedQuery {
  public:
    std::optional<NowPlayingInfo> operator()() {
        size_t call = 0;
        {
            std::lock_guard guard(lock_);
            call = begun_++;
        }
        changed_.notify_all();
        auto info = MprisNowPlaying::read();
        if (info) {
            std::lock_guard guard(lock_);
            firstAnswer_.try_emplace(info->title, call);
        }
        return info;
    }

    size_t begun() {
        std::lock_guard guard(lock_);
        return begun_;
    }

    // True once the watcher has begun `count` queries; false after ten seconds.
    bool waitForBegun(size_t count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return begun_ >= count; });
    }

    // True once the player has answered `title` and the watcher has done with that answer; false after ten
    // seconds.
    bool waitForMarked(const std::string& title) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] {
            const auto answer = firstAnswer_.find(title);
            return answer != firstAnswer_.end() && begun_ > answer->second + 1;
        });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    size_t begun_ = 0;
    std::map<std::string, size_t> firstAnswer_; // the first query that answered each title
};

// What the player does with the artwork at the change of track.
struct ArtworkCase {
    const char* name;
    const char* firstFile;  // the first track's artwork, inside the test's folder
    const char* secondFile; // the second's; the first's name when the player writes over that file
    bool removeFirstFolder; // as a browser does: its artwork folder goes with the track
};

void PrintTo(const ArtworkCase& artwork, std::ostream* out) {
    *out << artwork.name;
}

class PlayerArtwork : public SessionTest, public testing::WithParamInterface<ArtworkCase> {
  protected:
    // A small picture of one colour, as a player writes it.
    std::string picture(const std::string& colour, const std::string& extension) {
        const auto file = dir / ("picture-" + colour + "." + extension);
        const auto made = runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                      "color=c=" + colour + ":size=16x16", "-frames:v", "1", file.string()});
        EXPECT_EQ(made.status, 0) << made.err;
        return readBytes(file);
    }

    // The fake player's metadata of a track whose artwork is `file`.
    static std::vector<std::string> trackOptions(const std::string& title,
                                                 const std::filesystem::path& file) {
        return {"--meta", "xesam:title", "s",      title,          "--meta", "xesam:artist",
                "as",     "Band",        "--meta", "mpris:artUrl", "s",      "file://" + file.string()};
    }

    static void next() {
        const auto reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                QString::fromStdString(busName), QStringLiteral("/org/mpris/MediaPlayer2"),
                QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Next")),
            QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
};

TEST_P(PlayerArtwork, EachSongKeepsThePictureShownWhileItPlayed) {
    const auto& artwork = GetParam();
    const auto firstFile = dir / artwork.firstFile;
    const auto secondFile = dir / artwork.secondFile;
    const std::string firstPicture = picture("red", "jpg");
    const std::string secondPicture = picture("blue", "png");
    std::filesystem::create_directories(firstFile.parent_path());
    writeBytes(firstFile, firstPicture);

    std::vector<std::string> command{FAKE_MPRIS_PLAYER, busName, "--status", "Playing"};
    for (const auto& option : trackOptions("One", firstFile)) command.push_back(option);
    command.push_back("--next-track");
    for (const auto& option : trackOptions("Two", secondFile)) command.push_back(option);
    BackgroundProgram player(command);
    ASSERT_EQ(player.readLine(10s), "ready");

    // Two songs of 10 s: [1 s, 11 s) and [13 s, 23 s) of the take.
    desk->recorded = writeTake("played.wav", {10, 10});
    auto query = std::make_shared<WatchedQuery>();
    auto services = fakeServices(desk);
    services.nowPlaying = [query] { return (*query)(); };
    Session session(std::move(services));
    session.settings().setSource(CaptureSource::system);
    session.startRecording(false);
    ASSERT_EQ(session.phase(), Phase::recording);
    // Sound has arrived; the first title plays.
    desk->shared.gated = false;
    desk->shared.lastLoudFrame = 2 * 48000;
    desk->shared.frames = 2 * 48000;
    ASSERT_TRUE(waitFor([&] { return !session.recording().waiting(); }, 10));
    ASSERT_TRUE(query->waitForMarked("One"));

    // The change of track comes in the gap between the songs: first the take moves there, until every poll
    // takes its frame from there (the one under way may have taken it before).
    desk->shared.frames = 12 * 48000 + 24000;
    ASSERT_TRUE(query->waitForBegun(query->begun() + 2));
    if (artwork.removeFirstFolder) std::filesystem::remove_all(firstFile.parent_path());
    std::filesystem::create_directories(secondFile.parent_path());
    writeBytes(secondFile, secondPicture);
    next();
    ASSERT_TRUE(query->waitForMarked("Two"));
    session.stopRecording();
    ASSERT_TRUE(waitFor([&] { return session.phase() != Phase::analyzing; }));
    ASSERT_EQ(session.phase(), Phase::review) << session.message().toStdString();
    ASSERT_EQ(session.review().songs().size(), 2);
    EXPECT_EQ(session.review().songs()[0].name, "One");
    EXPECT_EQ(session.review().songs()[1].name, "Two");

    // Every format takes the picture it is given (the session's export tests show it); one is enough here.
    session.settings().setFormat(ExportFormat::flac);
    session.exportTo(QString::fromStdString((dir / "out").string()));
    ASSERT_TRUE(waitFor([&] { return session.phase() != Phase::exporting; }, 120));
    ASSERT_EQ(session.phase(), Phase::done) << session.message().toStdString();
    const std::pair<std::string, std::string> expected[] = {{"One", firstPicture}, {"Two", secondPicture}};
    for (const auto& [name, bytes] : expected) {
        const auto file = *session.exporter().folder() / (name + ".flac");
        EXPECT_TRUE(tagLibTags(file).coverBytes == bytes) << file << " holds another picture or none";
    }
}

INSTANTIATE_TEST_SUITE_P(Players, PlayerArtwork,
                         testing::Values(ArtworkCase{"BrowserDeletesItsArtworkFolderAtTheChange",
                                                     "firefox-artwork-1/cover.jpg",
                                                     "firefox-artwork-2/cover.png", true},
                                         ArtworkCase{"PlayerReusesOneFileForEveryTrack", "art/now-playing",
                                                     "art/now-playing", false}),
                         [](const testing::TestParamInfo<ArtworkCase>& info) { return info.param.name; });

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The bus must exist before the first connection, and the connection wants an application object.
    std::unique_ptr<PrivateBus> bus;
    if (!testing::GTEST_FLAG(list_tests)) bus = std::make_unique<PrivateBus>();
    ensureCoreApplication();
    return RUN_ALL_TESTS();
}
