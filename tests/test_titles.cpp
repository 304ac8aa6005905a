#include "nowplaying/titles.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

// A mark as a failed comparison shows it; the picture by its type and size.
static void PrintTo(const TitleMark& mark, std::ostream* out) {
    *out << "{" << mark.frame << ", \"" << mark.title << "\", \"" << mark.artist << "\", " << mark.duration
         << ", \"" << mark.album << "\", ";
    if (mark.cover)
        *out << (mark.cover->type == CoverArt::Type::png ? "PNG " : "JPEG ") << mark.cover->bytes.size()
             << " bytes}";
    else
        *out << "no cover}";
}

namespace {

using DSP::Segment;
constexpr double sampleRate = 48000;

TitleMark mark(int64_t frame, std::string title, std::string artist = "", double duration = 0,
               std::string album = "", SharedCoverArt cover = {}) {
    return {frame, std::move(title), std::move(artist), duration, std::move(album), std::move(cover)};
}

int64_t seconds(double s) {
    return static_cast<int64_t>(s * sampleRate);
}

TEST(TitlesLoad, AcceptsAndSkipsLineByLine) {
    TempDir dir;
    writeBytes(dir / "marks.tsv", "1\tBefore Origin\n"
                                  "\n"
                                  "5\n"
                                  "abc\tNo Time\n"
                                  " 6\tSpaced Time\n"
                                  "7\t\tEmpty Title\n"
                                  "12.5\tMorning Song\tSome Artist\t215.3\tSome Album\t\textra\n"
                                  "13\tMorning Song\tOther Artist\n"
                                  "14\tNoon\tSomeone\tabc\n"
                                  "15\tNoon\r\n" // the same title once its line end is taken off
                                  "16\tEvening\tA\t3\r\n"
                                  "1e1\t  Spaced Title  \n"
                                  "-5\tNegative");
    const std::vector<TitleMark> expected{
        mark(0, "Before Origin"),
        mark(seconds(10.5), "Morning Song", "Some Artist", 215.3, "Some Album"),
        mark(seconds(12), "Noon", "Someone", 0),
        mark(seconds(14), "Evening", "A", 3),
        mark(seconds(8), "  Spaced Title  "),
        mark(0, "Negative"),
    };
    EXPECT_EQ(Titles::load(dir / "marks.tsv", sampleRate, 2.0), expected);
}

TEST(TitlesLoad, WindowsLineEndsAndAByteOrderMarkAreAccepted) {
    TempDir dir;
    const struct {
        const char* name;
        std::string text;
        std::vector<TitleMark> expected;
    } cases[] = {
        {"crlf",
         "1\tFirst\tSomeone\r\n2\tSecond\r\n",
         {mark(seconds(1), "First", "Someone"), mark(seconds(2), "Second")}},
        {"crlfUnfinished",
         "1\tFirst\r\n2\tSecond\t\t4.5\r",
         {mark(seconds(1), "First"), mark(seconds(2), "Second", "", 4.5)}},
        {"bom",
         "\xEF\xBB\xBF"
         "1\tFirst\n2\tSecond\n",
         {mark(seconds(1), "First"), mark(seconds(2), "Second")}},
        {"bomAndCrlf",
         "\xEF\xBB\xBF"
         "1\tFirst\r\n",
         {mark(seconds(1), "First")}},
        // Only one line end is taken off, and a byte-order mark counts only at the very start.
        {"twoCarriageReturns", "1\tFirst\r\r\n", {mark(seconds(1), "First\r")}},
        {"bomLater",
         "1\tFirst\n\xEF\xBB\xBF"
         "2\tSecond\n",
         {mark(seconds(1), "First")}},
    };
    for (const auto& c : cases) {
        writeBytes(dir / c.name, c.text);
        EXPECT_EQ(Titles::load(dir / c.name, sampleRate, 0), c.expected) << c.name;
    }
}

TEST(TitlesLoad, UnreadableFilesGiveNoMarks) {
    TempDir dir;
    writeBytes(dir / "latin1.tsv", "1\tCaf\xe9\n2\tOther\n");
    writeBytes(dir / "overlong.tsv", "1\t\xc0\xaf\n");
    writeBytes(dir / "empty.tsv", "");
    writeBytes(dir / "junk.bin", randomBytes(16 << 20, 7));
    // Good lines, but more of them than any marks file holds: the loader stops reading and keeps none.
    std::string huge;
    while (huge.size() <= (16 << 20)) huge += std::to_string(huge.size()) + "\tA title that changes\n";
    writeBytes(dir / "huge.tsv", huge);
    // A FIFO without a writer would block a plain open forever.
    ASSERT_EQ(mkfifo((dir / "fifo.tsv").c_str(), 0600), 0);
    for (const std::string name :
         {"latin1.tsv", "overlong.tsv", "empty.tsv", "junk.bin", "missing.tsv", ".", "huge.tsv", "fifo.tsv"})
        EXPECT_TRUE(Titles::load(dir / name, sampleRate, 0).empty()) << name;
    // Endless input from a device: no marks, and no memory spent on it beyond the limit.
    EXPECT_TRUE(Titles::load("/dev/zero", sampleRate, 0).empty());
    EXPECT_TRUE(Titles::load("/dev/urandom", sampleRate, 0).empty());
}

// The album and the cover after the duration. The cover names an image file beside the marks file or
// anywhere by its absolute path; a file that is no usable picture leaves the mark without one.
TEST(TitlesLoad, AlbumAndCoverColumnsFollowTheDuration) {
    TempDir dir;
    const auto folder = dir / "marks";
    std::filesystem::create_directories(folder / "art");
    const std::string jpeg = "\xFF\xD8\xFF\xE0 a JPEG's first bytes";
    const std::string png = "\x89PNG\r\n\x1A\n a PNG's first bytes";
    writeBytes(folder / "cover.jpg", jpeg);
    writeBytes(folder / "art" / "cover.png", png);
    writeBytes(dir / "beside.png", png);
    writeBytes(folder / "notes.txt", "not a picture");
    writeBytes(folder / "huge.jpg", jpeg + std::string(largestCoverArt, '\0'));
    const SharedCoverArt jpegCover(CoverArt{CoverArt::Type::jpeg, jpeg});
    const SharedCoverArt pngCover(CoverArt{CoverArt::Type::png, png});
    const struct {
        const char* name;
        std::string line;
        TitleMark expected;
    } cases[] = {
        {"threeColumns", "1\tSong\tArtist", mark(seconds(1), "Song", "Artist")},
        {"fourColumns", "1\tSong\tArtist\t200", mark(seconds(1), "Song", "Artist", 200)},
        {"albumOnly", "1\tSong\t\t\tAlbum", mark(seconds(1), "Song", "", 0, "Album")},
        {"emptyColumns", "1\tSong\tArtist\t200\t\t", mark(seconds(1), "Song", "Artist", 200)},
        {"everyColumn", "1\tSong\tArtist\t200\tAlbum\tcover.jpg",
         mark(seconds(1), "Song", "Artist", 200, "Album", jpegCover)},
        {"relativeInAFolder", "1\tSong\t\t\t\tart/cover.png", mark(seconds(1), "Song", "", 0, "", pngCover)},
        {"relativeAbove", "1\tSong\t\t\t\t../beside.png", mark(seconds(1), "Song", "", 0, "", pngCover)},
        {"absolute", "1\tSong\t\t\t\t" + (folder / "cover.jpg").string(),
         mark(seconds(1), "Song", "", 0, "", jpegCover)},
        {"extraColumnsAfterTheCover", "1\tSong\t\t\tAlbum\tcover.jpg\textra",
         mark(seconds(1), "Song", "", 0, "Album", jpegCover)},
        {"missingCover", "1\tSong\t\t\tAlbum\tmissing.jpg", mark(seconds(1), "Song", "", 0, "Album")},
        {"notAnImage", "1\tSong\t\t\tAlbum\tnotes.txt", mark(seconds(1), "Song", "", 0, "Album")},
        {"aFolder", "1\tSong\t\t\tAlbum\tart", mark(seconds(1), "Song", "", 0, "Album")},
        {"tooBig", "1\tSong\t\t\tAlbum\thuge.jpg", mark(seconds(1), "Song", "", 0, "Album")},
        {"aDevice", "1\tSong\t\t\tAlbum\t/dev/zero", mark(seconds(1), "Song", "", 0, "Album")},
    };
    for (const auto& c : cases) {
        const auto marks = folder / (std::string(c.name) + ".tsv");
        writeBytes(marks, c.line + "\n");
        EXPECT_EQ(Titles::load(marks, sampleRate, 0), std::vector<TitleMark>{c.expected}) << c.name;
    }
}

// An album's songs all name one cover: the marks share the picture, read once.
TEST(TitlesLoad, MarksNamingOneCoverShareItsPicture) {
    TempDir dir;
    writeBytes(dir / "cover.jpg", "\xFF\xD8\xFF\xE0 a JPEG");
    writeBytes(dir / "marks.tsv", "0\tOne\t\t\tAlbum\tcover.jpg\n"
                                  "60\tTwo\t\t\tAlbum\t./cover.jpg\n"
                                  "120\tThree\t\t\tAlbum\tcover.jpg\n");
    const auto marks = Titles::load(dir / "marks.tsv", sampleRate, 0);
    ASSERT_EQ(marks.size(), 3u);
    ASSERT_TRUE(marks[0].cover && marks[1].cover && marks[2].cover);
    EXPECT_EQ(&*marks[0].cover, &*marks[2].cover);
    EXPECT_EQ(*marks[0].cover, *marks[1].cover);
}

TEST(TitlesLoad, MultibyteTextIsKept) {
    TempDir dir;
    writeBytes(dir / "marks.tsv", "0\t夜に駆ける\tYOASOBI\n3\t🎵 Ünïcode\n");
    const auto marks = Titles::load(dir / "marks.tsv", sampleRate, 0);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].title, "夜に駆ける");
    EXPECT_EQ(marks[1].title, "🎵 Ünïcode");
}

// A take of `length` seconds whose blocks are all loud except the ones listed.
std::vector<float> loudTake(double length, std::vector<std::pair<double, float>> dips = {}) {
    std::vector<float> peaks(static_cast<size_t>(length * 100), 0.5f);
    for (const auto& [at, peak] : dips) peaks[static_cast<size_t>(at * 100)] = peak;
    return peaks;
}

std::vector<Segment> splitOne(const Segment& segment, const std::vector<TitleMark>& marks,
                              const std::vector<float>& peaks) {
    return Titles::splitByTitles({segment}, marks, peaks, 480, sampleRate, 8);
}

TEST(TitlesSplit, FewerThanTwoMarksChangeNothing) {
    const std::vector<Segment> segments{{0, seconds(30)}, {seconds(31), seconds(90)}};
    const auto peaks = loudTake(90);
    EXPECT_EQ(Titles::splitByTitles(segments, {}, peaks, 480, sampleRate, 8), segments);
    EXPECT_EQ(Titles::splitByTitles(segments, {mark(seconds(40), "A")}, peaks, 480, sampleRate, 8), segments);
    EXPECT_TRUE(
        Titles::splitByTitles({}, {mark(0, "A"), mark(seconds(40), "B")}, peaks, 480, sampleRate, 8).empty());
}

TEST(TitlesSplit, CutsAtTheQuietestBlockNearTheChange) {
    // The window runs from 2 s before to 1 s after the change at 30 s; the dip at 29.2 s is quieter than
    // the one at 30.5 s, and the one at 27 s lies outside.
    const auto peaks = loudTake(60, {{27.0, 0.0f}, {29.2, 0.01f}, {30.5, 0.02f}});
    const auto got = splitOne({0, seconds(60)}, {mark(0, "A"), mark(seconds(30), "B")}, peaks);
    const int64_t cut = 2920 * 480 + 240;
    EXPECT_EQ(got, (std::vector<Segment>{{0, cut}, {cut, seconds(60)}}));
}

TEST(TitlesSplit, EqualPeaksTakeTheEarliestBlockAndFlickerMakesOneCut) {
    // Marks at 0.4 s, 30 s and 31 s: the cut near 30 s is made at the first block of the window (all
    // blocks equally loud), and 31 s lies less than 8 s after that cut.
    const auto got =
        splitOne({0, seconds(60)}, {mark(seconds(0.4), "A"), mark(seconds(30), "B"), mark(seconds(31), "A")},
                 loudTake(60));
    const int64_t cut = seconds(28) + 240;
    EXPECT_EQ(got, (std::vector<Segment>{{0, cut}, {cut, seconds(60)}}));
}

TEST(TitlesSplit, DigitalSilenceCutsAtTheBlockHoldingTheWindowStart) {
    // The segment starts mid-block, so the window's start lo = 3.1 s + 8 s falls inside block 1110.
    const std::vector<float> silence(6000, 0.0f);
    const Segment segment{seconds(3.1) + 100, seconds(60)};
    const auto got = splitOne(segment, {mark(0, "A"), mark(seconds(12), "B")}, silence);
    const int64_t cut = (segment.start + seconds(8)) / 480 * 480 + 240;
    EXPECT_EQ(got, (std::vector<Segment>{{segment.start, cut}, {cut, seconds(60)}}));
}

TEST(TitlesSplit, WindowPastTheLastBlockCutsHalfASecondBeforeTheMark) {
    const auto got = splitOne({0, seconds(60)}, {mark(0, "A"), mark(seconds(30), "B")}, loudTake(20));
    EXPECT_EQ(got, (std::vector<Segment>{{0, seconds(29.5)}, {seconds(29.5), seconds(60)}}));
}

TEST(TitlesSplit, ChangesTooCloseToTheEdgesMakeNoCut) {
    const auto peaks = loudTake(60);
    for (double at : {5.0, 8.0, 52.0, 55.0})
        EXPECT_EQ(splitOne({0, seconds(60)}, {mark(0, "A"), mark(seconds(at), "B")}, peaks).size(), 1u) << at;
}

TEST(TitlesSplit, EachSegmentIsCutOnItsOwn) {
    const auto peaks = loudTake(120);
    const auto got = Titles::splitByTitles({{0, seconds(50)}, {seconds(50), seconds(120)}},
                                           {mark(0, "A"), mark(seconds(25), "B"), mark(seconds(85), "C")},
                                           peaks, 480, sampleRate, 8);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].end, seconds(50));
    EXPECT_EQ(got[2].start, seconds(50));
    EXPECT_NEAR(static_cast<double>(got[2].end), static_cast<double>(seconds(83)), 480);
}

TEST(TitlesName, LargestOverlapWinsAndTiesGoToTheEarlierMark) {
    // Marks reach back one second (48000 frames): A covers [0, 39 s), B [39 s, end).
    const std::vector<TitleMark> marks{mark(0, "A"), mark(seconds(40), "B")};
    const int64_t total = seconds(100);
    EXPECT_EQ(Titles::title({seconds(30), seconds(48)}, marks, total), "A");
    EXPECT_EQ(Titles::title({seconds(30), seconds(48) + 1}, marks, total), "B");
    EXPECT_EQ(Titles::title({0, seconds(10)}, marks, total), "A");
    EXPECT_EQ(Titles::title({seconds(39), seconds(40)}, marks, total), "B");
}

// The mark that names a song is the whole mark: its artist, album and artwork go with the title.
TEST(TitlesName, TheNamingMarkIsTheOneWhoseTitleWins) {
    std::vector<TitleMark> marks{mark(0, "A"), mark(seconds(40), "B")};
    marks[1].artist = "Band";
    marks[1].album = "Album";
    marks[1].cover = SharedCoverArt(CoverArt{CoverArt::Type::png, "\x89PNG\r\n\x1A\n"});
    const int64_t total = seconds(100);
    EXPECT_EQ(Titles::namingMark({seconds(30), seconds(48)}, marks, total), &marks[0]);
    EXPECT_EQ(Titles::namingMark({seconds(30), seconds(48) + 1}, marks, total), &marks[1]);
    EXPECT_EQ(Titles::namingMark({seconds(100), seconds(120)}, marks, total), nullptr);
    EXPECT_EQ(Titles::namingMark({0, seconds(5)}, {}, total), nullptr);
}

TEST(TitlesName, OneMarkNamesEverythingItOverlapsAndNothingElse) {
    const std::vector<TitleMark> marks{mark(seconds(50), "Only")};
    EXPECT_EQ(Titles::title({0, seconds(5)}, marks, seconds(100)), "Only");
    EXPECT_EQ(Titles::title({seconds(100), seconds(120)}, marks, seconds(100)), "");
    EXPECT_EQ(Titles::title({0, seconds(5)}, {}, seconds(100)), "");
}

} // namespace
