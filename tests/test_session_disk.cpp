// A disk that fills while recording, and an export that would not fit, on small file systems of their own:
// the time left read from the real free space, the one warning, the take that ends while half a gigabyte
// is still free and is kept for review, and the export that says what it needs before it writes a byte.

#include "strings/l.h"
#include "support/session_fixture.h"
#include "support/small_disk.h"

#include <QSignalSpy>
#include <fcntl.h>
#include <regex>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using Phase = Session::Phase;

constexpr double takeBytesPerSecond = 48000 * 2 * 4; // the fake capture's rate, 32-bit float stereo
constexpr uint64_t mebibyte = 1 << 20;
constexpr uint64_t reserve = 512 * mebibyte; // what a take that stops by itself leaves free

uint64_t freeBytes(const std::filesystem::path& folder) {
    struct statvfs disk = {};
    if (::statvfs(folder.c_str(), &disk) != 0) return 0;
    return static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
}

// Takes `bytes` of the disk with a file of its own, as another program filling the disk would.
void fill(const std::filesystem::path& file, uint64_t bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << file;
    const int status = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    ::close(fd);
    ASSERT_EQ(status, 0) << file;
}

// The notifications the session posts, as "summary|body".
class NotificationLog final : public Notifier {
  public:
    explicit NotificationLog(std::vector<std::string>& posts) : posts_(posts) {}
    void post(const QString& summary, const QString& body, const QString&, std::function<void()>,
              std::function<void()>) override {
        posts_.push_back(summary.toStdString() + "|" + body.toStdString());
    }

  private:
    std::vector<std::string>& posts_;
};

class FullDisk : public SessionTest {
  protected:
    FullDisk() { L::forced = "en"; }
    ~FullDisk() override { L::forced.reset(); }

    // A session whose work folder lies on `disk`.
    std::unique_ptr<Session> sessionOn(const SmallDisk& disk) {
        setenv("XDG_CACHE_HOME", (disk / "cache").c_str(), 1);
        auto services = fakeServices(desk);
        services.notifier = std::make_unique<NotificationLog>(posts);
        return std::make_unique<Session>(std::move(services));
    }

    // A second of the take goes by: sound keeps arriving, and the disk is read again.
    void nextSecond(Session& session) {
        desk->now = desk->now.addSecs(1);
        desk->shared.gated = false;
        desk->shared.frames = desk->shared.frames + 48000;
        desk->shared.lastLoudFrame = desk->shared.frames.load();
        session.recording().tick();
    }

    std::vector<std::string> posts;
};

#define SKIP_WITHOUT(disk)                                                                                   \
    if (!(disk).skipReason().empty()) GTEST_SKIP() << (disk).skipReason()

TEST(TimeLeftText, WholeMinutesRoundedDownWithHoursFromAnHourOn) {
    L::forced = "en";
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {19200, "5 h 20 min left on this disk"},   {19259.9, "5 h 20 min left on this disk"},
        {3600, "1 h 0 min left on this disk"},     {3599.9, "59 min left on this disk"},
        {59, "0 min left on this disk"},           {-5, "0 min left on this disk"},
        {std::nan(""), "0 min left on this disk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::timeLeft(L::s(K::diskHours), L::s(K::diskMinutes), c.seconds), c.text) << c.seconds;
    L::forced = "ja";
    EXPECT_EQ(L::timeLeft(L::s(K::diskHours), L::s(K::diskMinutes), 19200),
              "このディスクにあと5時間20分録音できます");
    L::forced.reset();
}

TEST_F(FullDisk, TheTimeLeftIsTheRealFreeSpaceAboveTheReserveAtTheTakesRate) {
    SmallDisk disk("3G");
    SKIP_WITHOUT(disk);
    const auto session = sessionOn(disk);
    EXPECT_LT(session->recording().diskSecondsLeft(), 0); // nothing to say before a take
    session->startRecording(false);
    session->recording().tick();
    const auto work = SessionFolders::workDir();
    const double expected = (static_cast<double>(freeBytes(work)) - reserve) / takeBytesPerSecond;
    // The take keeps a few seconds in hand beyond the reserve: the writer's ring and the next reading.
    const double first = session->recording().diskSecondsLeft();
    EXPECT_NEAR(first, expected, 15);
    EXPECT_GT(first, 3600);
    EXPECT_FALSE(session->recording().diskLow());

    // Another program takes 100 s worth of the disk: seen at the next reading, a second later.
    fill(disk / "filler", static_cast<uint64_t>(100 * takeBytesPerSecond));
    session->recording().tick();
    EXPECT_EQ(session->recording().diskSecondsLeft(), first);
    nextSecond(*session);
    EXPECT_NEAR(session->recording().diskSecondsLeft(), first - 100, 0.1);

    session->stopRecording();
    EXPECT_LT(session->recording().diskSecondsLeft(), 0);
}

TEST_F(FullDisk, UnderHalfAnHourLeftTheUserIsWarnedOnce) {
    const struct {
        int minutesOfRoom; // above the reserve
        bool warned;
    } cases[] = {{29, true}, {31, false}};
    for (const auto& c : cases) {
        posts.clear();
        const auto size = reserve + static_cast<uint64_t>(c.minutesOfRoom * 60 * takeBytesPerSecond);
        SmallDisk disk(std::to_string(size));
        SKIP_WITHOUT(disk);
        const auto session = sessionOn(disk);
        session->startRecording(false);
        for (int second = 0; second < 5; ++second) nextSecond(*session);
        EXPECT_EQ(session->phase(), Phase::recording);
        if (!c.warned) {
            EXPECT_TRUE(posts.empty()) << c.minutesOfRoom;
            continue;
        }
        ASSERT_EQ(posts.size(), 1u) << c.minutesOfRoom;
        EXPECT_TRUE(std::regex_match(
            posts[0], std::regex("The disk is almost full: recording stops by itself before it runs out\\|"
                                 "2[89] min left on this disk")))
            << posts[0];
        session->stopRecording();
    }
}

// The take ends while half a gigabyte is still free, so that its analysis and export find room; a take
// with sound is kept and reviewed, one still waiting for sound holds nothing and goes.
TEST_F(FullDisk, TheTakeEndsByItselfWhileTheReserveIsStillFree) {
    const auto played = writeTake("played.wav", {10, 12});
    const struct {
        bool sound;
        Phase after;
        const char* message;
    } cases[] = {
        {true, Phase::review, "Recording stopped: the disk is almost full. The take is kept"},
        {false, Phase::idle, "The disk is almost full: free up space, then record again"},
    };
    for (const auto& c : cases) {
        SmallDisk disk("560M");
        SKIP_WITHOUT(disk);
        const auto session = sessionOn(disk);
        session->settings().setAutoStop(false); // only the disk ends this take
        session->startRecording(false);
        ASSERT_EQ(desk->takes.size(), 1u);
        const auto take = desk->takes.back();
        desk->takes.clear();
        if (c.sound) {
            // What the capture has written so far.
            std::filesystem::copy_file(played, take, std::filesystem::copy_options::overwrite_existing);
            nextSecond(*session);
        } else {
            desk->now = desk->now.addSecs(1);
            session->recording().tick();
        }
        ASSERT_EQ(session->phase(), Phase::recording);

        const auto work = SessionFolders::workDir();
        fill(disk / "filler", freeBytes(work) - reserve - mebibyte);
        desk->now = desk->now.addSecs(1);
        session->recording().tick();
        EXPECT_NE(session->phase(), Phase::recording);
        EXPECT_GE(freeBytes(work), reserve);
        ASSERT_TRUE(waitFor([&] { return session->phase() != Phase::analyzing; }));
        EXPECT_EQ(session->phase(), c.after);
        EXPECT_EQ(session->message().toStdString(), c.message);
        EXPECT_EQ(std::filesystem::exists(take), c.sound);
        if (c.sound) {
            EXPECT_EQ(session->review().songs().size(), 2);
            EXPECT_EQ(std::filesystem::file_size(take), std::filesystem::file_size(played));
        }
    }
}

// Before it writes anything, an export checks the songs against the free space of its folder's disk (an
// upper bound per format) and says how much it needs when they cannot fit. The bound is checked against
// the real files of the same export on a roomy disk.
TEST_F(FullDisk, AnExportThatCannotFitSaysWhatItNeedsAndWritesNothing) {
    const struct {
        const char* format;
        const char* diskSize;
        bool close; // FLAC's bound is the uncompressed size, far above a tone's file
    } cases[] = {{"wav", "1M", true}, {"flac", "1M", false}, {"m4a", "256k", true}};
    const auto take = writeTake("take.wav", {10});
    for (const auto& c : cases) {
        SmallDisk disk(c.diskSize);
        SKIP_WITHOUT(disk);
        const auto session = makeSession();
        session->settings().setFormatName(c.format);
        review(*session, take);
        QSignalSpy phases(session.get(), &Session::phaseChanged);

        session->exportTo(QString::fromStdString((disk / "Tidemark").string()));
        EXPECT_EQ(session->phase(), Phase::review) << c.format;
        EXPECT_EQ(phases.count(), 0) << c.format; // never began
        std::smatch need;
        const std::string message = session->message().toStdString();
        ASSERT_TRUE(
            std::regex_match(message, need, std::regex("Not enough free space: this export needs (\\d+) MB")))
            << message;
        EXPECT_TRUE(std::filesystem::is_empty(disk / "")) << c.format;
        EXPECT_EQ(session->review().songs().size(), 1);

        // The same export where it fits: what it needed was at least what it wrote.
        const auto roomy = dir / (std::string("roomy-") + c.format);
        session->exportTo(QString::fromStdString(roomy.string()));
        ASSERT_TRUE(waitFor([&] { return session->phase() != Phase::exporting; }));
        ASSERT_EQ(session->phase(), Phase::done) << session->message().toStdString();
        uint64_t written = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(roomy))
            if (entry.is_regular_file()) written += entry.file_size();
        const uint64_t needed = std::stoull(need[1]) * 1000000;
        EXPECT_GE(needed, written) << c.format;
        if (c.close) {
            EXPECT_LE(needed, 2 * written + 1000000) << c.format; // not a refusal of every export
        }
    }
}

} // namespace
