/*
 * Drives NowPlayingWatcher with scripted answers in place of a real player and compares the marks
 * that stop() returns. ScriptedSource is both the player and the take's clock: sourceOf() hands
 * its answers to the watcher and positionOf() its frame count, so a mark's frame names the poll
 * behind it. The watcher polls beside the test thread, so tests wait on the number of calls before
 * they stop it. The suites cover which answers make a mark, which picture a mark keeps, and how
 * start, stop and destruction behave in the middle of a query or a sleep.
 */
#include "nowplaying/now_playing_watcher.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TitleMark; inside the unnamed namespace below it would not be found, and a failed comparison
// would not print these fields.
void PrintTo(const TitleMark& mark, std::ostream* out) {
    *out << "{" << mark.frame << ", " << mark.title << ", " << mark.artist << ", " << mark.duration << ", "
         << mark.album << ", " << (mark.cover ? mark.cover->bytes : "no picture") << "}";
}

namespace {

// Poll n, counted from 0, starts with the clock at n * 1000 and ends with it at (n + 1) * 1000. A
// mark of the first poll at frame 0 therefore had its position read before the query; one read
// afterwards would say 1000.
constexpr int64_t framesPerPoll = 1000;

// Answers one scripted reply per poll, nothing once the script is done, and moves the take's clock on by
// framesPerPoll during every query, so each mark shows which poll made it and whether the frame was taken
// before the query. `beforeAnswer` plays the player's part beside its answer (its artwork files).
class ScriptedSource {
  public:
    explicit ScriptedSource(std::vector<std::optional<NowPlayingInfo>> answers,
                            std::chrono::milliseconds delay = 0ms,
                            std::function<void(size_t call)> beforeAnswer = nullptr)
        : answers_(std::move(answers)), delay_(delay), beforeAnswer_(std::move(beforeAnswer)) {}

    // Runs on the watcher's side for each poll. The delay passes before the lock is taken, so a
    // slow query does not hold up waitForCalls(), and before the clock moves, so a query still in
    // its delay has not yet changed the clock.
    std::optional<NowPlayingInfo> operator()() {
        std::this_thread::sleep_for(delay_);
        std::lock_guard guard(lock_);
        const size_t call = calls_++;
        clock += framesPerPoll;
        // The lock is still held, so a woken waiter goes on only after beforeAnswer_ has run and
        // the answer has been copied.
        called_.notify_all();
        if (beforeAnswer_) beforeAnswer_(call);
        return call < answers_.size() ? answers_[call] : std::nullopt;
    }

    // True once the source has been asked `count` times; false after ten seconds.
    bool waitForCalls(size_t count) {
        // Reaching the count means the query was answered, not that the watcher has dealt with the
        // answer. To be sure of the marks of n answers, wait for n + 1 calls.
        std::unique_lock guard(lock_);
        return called_.wait_for(guard, 10s, [&] { return calls_ >= count; });
    }

    // Atomic because positionOf() and the tests read it without taking lock_.
    std::atomic<int64_t> clock{0};

  private:
    std::mutex lock_;
    std::condition_variable called_;
    std::vector<std::optional<NowPlayingInfo>> answers_;
    std::chrono::milliseconds delay_;
    std::function<void(size_t)> beforeAnswer_;
    // Also the index of the next answer. It is never set back, so a watcher started twice on one
    // source goes on through the script.
    size_t calls_ = 0;
};

// The source holds a mutex and cannot be copied, so the callable shares it. The test keeps its own
// pointer and can still read the clock after the watcher is destroyed.
NowPlayingSource sourceOf(const std::shared_ptr<ScriptedSource>& source) {
    return [source] { return (*source)(); };
}

NowPlayingWatcher::Position positionOf(const std::shared_ptr<ScriptedSource>& source) {
    return [source] { return source->clock.load(); };
}

NowPlayingWatcher::Accept acceptAll() {
    return [](const std::string&) { return true; };
}

// The client comes before the duration here but after it in the struct, so keep the order of the
// initializer below. Album and cover keep their defaults.
NowPlayingInfo playing(std::string title, std::string artist, std::string client = "music",
                       double duration = 200.0) {
    return {std::move(title), std::move(artist), duration, std::move(client), true};
}

NowPlayingInfo paused(std::string title, std::string artist) {
    auto info = playing(std::move(title), std::move(artist));
    info.playing = false;
    return info;
}

// The frame expected of a mark first made by the given poll, counted from 0: poll 2 gives 2000.
TitleMark markAtPoll(int poll, std::string title, std::string artist, double duration = 200.0) {
    return {poll * framesPerPoll, std::move(title), std::move(artist), duration};
}

NowPlayingInfo fromAlbum(std::string title, std::string album, std::string cover = {}) {
    auto info = playing(std::move(title), "Band");
    info.album = std::move(album);
    info.cover = std::move(cover);
    return info;
}

TitleMark albumMarkAtPoll(int poll, std::string title, std::string album, SharedCoverArt cover = {}) {
    auto mark = markAtPoll(poll, std::move(title), "Band");
    mark.album = std::move(album);
    mark.cover = std::move(cover);
    return mark;
}

struct ScriptCase {
    const char* name;
    std::vector<std::optional<NowPlayingInfo>> answers;
    std::vector<TitleMark> expected;
};

class WatcherScript : public testing::TestWithParam<ScriptCase> {};

// The filter turns away just the client "rejected". Answers without a mark still move the clock,
// so the expected frames also show which polls were passed over.
TEST_P(WatcherScript, MarksEveryNewTitleOfAnAcceptedPlayingPlayer) {
    const auto& script = GetParam();
    auto source = std::make_shared<ScriptedSource>(script.answers);
    NowPlayingWatcher watcher(sourceOf(source));
    watcher.start(positionOf(source), [](const std::string& client) { return client != "rejected"; });
    // The poll after the script has finished its work on the last answer and answers nothing itself.
    ASSERT_TRUE(source->waitForCalls(script.answers.size() + 1));
    EXPECT_EQ(watcher.stop(), script.expected);
}

// A song is told by title, artist and album together, and a pause or a failed query does not make
// the same one new. "ab" by "c" and "a" by "bc" would be equal if the parts were simply joined,
// yet two marks are expected. In the last row the rejected poll 0 moves the clock to 1000, so the
// accepted title is marked at 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherScript,
    testing::Values(
        ScriptCase{"GaplessThreeTitles",
                   {playing("One", "Band", "music", 213.0), playing("Two", "Band", "music", 187.5),
                    playing("Three", "Other", "music", 0.0)},
                   {markAtPoll(0, "One", "Band", 213.0), markAtPoll(1, "Two", "Band", 187.5),
                    markAtPoll(2, "Three", "Other", 0.0)}},
        ScriptCase{"SameTitleAfterPause",
                   {playing("One", "Band"), paused("One", "Band"), playing("One", "Band")},
                   {markAtPoll(0, "One", "Band")}},
        ScriptCase{"SameTitleAfterFailedQuery",
                   {playing("One", "Band"), std::nullopt, playing("One", "Band")},
                   {markAtPoll(0, "One", "Band")}},
        ScriptCase{"NewArtistSameTitle",
                   {playing("One", "Band"), playing("One", "Cover Band")},
                   {markAtPoll(0, "One", "Band"), markAtPoll(1, "One", "Cover Band")}},
        ScriptCase{"TitleAndArtistStayApartInTheKey",
                   {playing("ab", "c"), playing("a", "bc")},
                   {markAtPoll(0, "ab", "c"), markAtPoll(1, "a", "bc")}},
        ScriptCase{"AlbumKeptWithTheMark",
                   {fromAlbum("One", "First"), fromAlbum("Two", "Second")},
                   {albumMarkAtPoll(0, "One", "First"), albumMarkAtPoll(1, "Two", "Second")}},
        ScriptCase{"SameTitleOnAnotherAlbumIsANewSong",
                   {fromAlbum("Intro", "First"), fromAlbum("Intro", "Second")},
                   {albumMarkAtPoll(0, "Intro", "First"), albumMarkAtPoll(1, "Intro", "Second")}},
        ScriptCase{"PausedPlayerChangingTitles", {paused("One", "Band"), paused("Two", "Band")}, {}},
        ScriptCase{"RejectedClientThenAcceptedOne",
                   {playing("One", "Band", "rejected"), playing("Two", "Band", "browser")},
                   {markAtPoll(1, "Two", "Band")}}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// A picture as a player writes it: a PNG's signature, then what tells one from another.
std::string pictureBytes(const std::string& label) {
    // Some artwork files here have no extension, such as "art", yet their marks are expected to
    // hold a PNG, so the content has to begin like one.
    return std::string("\x89PNG\r\n\x1A\n") + label;
}

// Builds a new object each time, so comparing it with a mark's cover is a comparison of content,
// not of identity.
SharedCoverArt picture(const std::string& label) {
    return SharedCoverArt(CoverArt{CoverArt::Type::png, pictureBytes(label)});
}

// One poll as the player answers it: first what its artwork files hold, then what it says (its cover a
// file name in the test's folder).
struct ArtworkPoll {
    // Applied in order before the answer is given, so the watcher finds the folder in this state
    // when it learns the cover's name.
    std::vector<std::pair<std::string, std::string>> files; // name and picture label; no label: removed
    NowPlayingInfo answer;
};

struct ArtworkCase {
    const char* name;
    std::vector<ArtworkPoll> polls;
    std::vector<TitleMark> expected;
};

class WatcherArtwork : public testing::TestWithParam<ArtworkCase> {
  protected:
    // The marks of a take while the player answers `polls`.
    std::vector<TitleMark> marksOf(const std::vector<ArtworkPoll>& polls) {
        std::vector<std::optional<NowPlayingInfo>> answers;
        // Copied, since the cover's bare name is replaced by its full path. An empty one must stay
        // empty: joined to the folder it would name the folder itself, and the player would no
        // longer be one that names no picture.
        for (auto poll : polls) {
            if (!poll.answer.cover.empty()) poll.answer.cover = dir / poll.answer.cover;
            answers.push_back(poll.answer);
        }
        // Called inside the query with the call's index. It uses dir through this, which holds
        // because the watcher is a local that is stopped and destroyed before marksOf() returns.
        auto source = std::make_shared<ScriptedSource>(answers, 0ms, [this, polls](size_t call) {
            // The extra poll that marksOf() waits for has no files of its own.
            if (call >= polls.size()) return;
            for (const auto& [name, label] : polls[call].files) {
                if (label.empty())
                    std::filesystem::remove(dir / name);
                else
                    writeBytes(dir / name, pictureBytes(label));
            }
        });
        NowPlayingWatcher watcher(sourceOf(source));
        watcher.start(positionOf(source), acceptAll());
        // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
        // in a function that returns marks.
        EXPECT_TRUE(source->waitForCalls(polls.size() + 1));
        return watcher.stop();
    }

    TempDir dir;
};

TEST_P(WatcherArtwork, EachMarkHoldsThePictureShownWithItsTitle) {
    EXPECT_EQ(marksOf(GetParam().polls), GetParam().expected);
}

// Deleting one.png during poll 1 shows that the mark needs the bytes read earlier, not the path.
// In the second case "ad" overwrites the file while Two is still playing, and the mark keeps
// "two". A mark without a picture takes the first that arrives, "late" and not "changed", and its
// frame stays that of poll 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherArtwork,
    testing::Values(ArtworkCase{"FileDeletedWithTheNextTitle",
                                {{{{"one.png", "one"}}, fromAlbum("One", "First", "one.png")},
                                 {{{"one.png", ""}, {"two.png", "two"}},
                                  fromAlbum("Two", "First", "two.png")}},
                                {albumMarkAtPoll(0, "One", "First", picture("one")),
                                 albumMarkAtPoll(1, "Two", "First", picture("two"))}},
                    ArtworkCase{"OneFileWrittenOverForEveryTitle",
                                {{{{"art", "one"}}, fromAlbum("One", "First", "art")},
                                 {{{"art", "two"}}, fromAlbum("Two", "First", "art")},
                                 {{{"art", "ad"}}, fromAlbum("Two", "First", "art")}},
                                {albumMarkAtPoll(0, "One", "First", picture("one")),
                                 albumMarkAtPoll(1, "Two", "First", picture("two"))}},
                    ArtworkCase{"ArtworkNamedAfterTheTitleJoinsItsMark",
                                {{{}, fromAlbum("One", "First")},
                                 {{{"late.png", "late"}}, fromAlbum("One", "First", "late.png")},
                                 {{{"changed.png", "changed"}}, fromAlbum("One", "First", "changed.png")}},
                                {albumMarkAtPoll(0, "One", "First", picture("late"))}},
                    ArtworkCase{"ArtworkWrittenAfterItsNameJoinsItsMark",
                                {{{}, fromAlbum("One", "First", "one.png")},
                                 {{{"one.png", "one"}}, fromAlbum("One", "First", "one.png")}},
                                {albumMarkAtPoll(0, "One", "First", picture("one"))}},
                    ArtworkCase{"NoPictureWhereThePlayerNamesNone",
                                {{{{"one.png", "one"}}, fromAlbum("One", "First")},
                                 {{}, fromAlbum("Two", "First", "missing.png")}},
                                {albumMarkAtPoll(0, "One", "First"), albumMarkAtPoll(1, "Two", "First")}}),
    [](const testing::TestParamInfo<ArtworkCase>& info) { return info.param.name; });

// A take keeps one picture per mark at most, and the songs of one album share theirs.
TEST_F(WatcherArtwork, ThePictureOfSeveralTitlesIsHeldOnce) {
    // The first two files differ in name but hold the same bytes, so sharing has to go by content.
    const auto marks = marksOf({{{{"one.png", "album"}}, fromAlbum("One", "First", "one.png")},
                                {{{"two.png", "album"}}, fromAlbum("Two", "First", "two.png")},
                                {{{"three.png", "other"}}, fromAlbum("Three", "First", "three.png")}});
    ASSERT_EQ(marks.size(), 3u);
    ASSERT_TRUE(marks[0].cover && marks[1].cover && marks[2].cover);
    // Compares addresses: equal bytes in two separate copies would fail here.
    EXPECT_EQ(&*marks[0].cover, &*marks[1].cover);
    EXPECT_NE(&*marks[1].cover, &*marks[2].cover);
    EXPECT_EQ(marks[2].cover, picture("other"));
}

std::optional<NowPlayingInfo> alwaysPlayingOne() {
    return playing("One", "Band");
}

// The stop may come before or after the first poll, so no mark and one mark are both right; a mark
// that is there must be complete and carry the fixed position 5.
TEST(WatcherLifecycle, StopRightAfterStartReturnsAtMostTheFirstPoll) {
    NowPlayingWatcher watcher(alwaysPlayingOne);
    watcher.start([] { return int64_t{5}; }, acceptAll());
    const auto marks = watcher.stop();
    EXPECT_LE(marks.size(), 1u);
    for (const auto& mark : marks) EXPECT_EQ(mark, (TitleMark{5, "One", "Band", 200.0}));
}

// The second half of the test is the end of the scope, where the destructor runs on a watcher that
// never started.
TEST(WatcherLifecycle, StopWithoutStartAndDestroyWithoutStartAreHarmless) {
    NowPlayingWatcher watcher(alwaysPlayingOne);
    EXPECT_TRUE(watcher.stop().empty());
}

TEST(WatcherLifecycle, DestroyedWhileQueryingEndsAfterThatQuery) {
    auto source = std::make_shared<ScriptedSource>(
        std::vector<std::optional<NowPlayingInfo>>{playing("One", "Band")}, 300ms);
    {
        NowPlayingWatcher watcher(sourceOf(source));
        watcher.start(positionOf(source), acceptAll());
        std::this_thread::sleep_for(100ms); // inside the first query
    }
    // The clock moves only after the 300 ms delay, so 1000 here means the destructor waited for
    // the query; had it returned at once, the clock would still be 0.
    const int64_t clockAtEnd = source->clock.load();
    EXPECT_EQ(clockAtEnd, framesPerPoll);
    // Longer than the one-second sleep between polls, so a loop still alive would have asked again
    // by now.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(source->clock.load(), clockAtEnd) << "polled after the watcher was gone";
}

TEST(WatcherLifecycle, DestroyedWhileAsleepEndsWithoutFinishingTheSleep) {
    auto source =
        std::make_shared<ScriptedSource>(std::vector<std::optional<NowPlayingInfo>>{playing("One", "Band")});
    const auto destroyed = [&] {
        NowPlayingWatcher watcher(sourceOf(source));
        watcher.start(positionOf(source), acceptAll());
        EXPECT_TRUE(source->waitForCalls(1));
        // The return value is set before the locals are destroyed, so the time measured below is
        // that of the watcher's destructor.
        return std::chrono::steady_clock::now();
    }();
    // Waiting out a whole sleep would take a second; the watcher's owner should not feel it.
    EXPECT_LT(std::chrono::steady_clock::now() - destroyed, 900ms);
}

TEST(WatcherLifecycle, RestartWhileTheLoopSleepsServesTheNewTakeWithItsOwnPositionAndFilter) {
    auto source = std::make_shared<ScriptedSource>(
        std::vector<std::optional<NowPlayingInfo>>{playing("One", "Band"), playing("One", "Band", "rejected"),
                                                   playing("One", "Band", "browser"), std::nullopt});
    NowPlayingWatcher watcher(sourceOf(source));
    watcher.start(positionOf(source), acceptAll());
    ASSERT_TRUE(source->waitForCalls(1));
    // waitForCalls(1) may return before the answer has become a mark, and a stop that early could
    // miss it.
    std::this_thread::sleep_for(100ms); // the first poll has marked and sleeps
    EXPECT_EQ(watcher.stop(), (std::vector<TitleMark>{markAtPoll(0, "One", "Band")}));

    // The clock stands at 1000 by now and the rejected poll moves it to 2000, so a mark at 777 can
    // only come from this new position.
    watcher.start([] { return int64_t{777}; },
                  [](const std::string& client) { return client != "rejected"; });
    // Calls are counted across both takes: one in the first, then the rejected client, the
    // browser, and an empty answer that shows the browser's was dealt with.
    ASSERT_TRUE(source->waitForCalls(4));
    // The same title marks again in the new take, at the new take's frame; the old filter is gone.
    EXPECT_EQ(watcher.stop(), (std::vector<TitleMark>{{777, "One", "Band", 200.0}}));
}

} // namespace
