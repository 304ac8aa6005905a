// The last take of an earlier run: found at launch among what earlier runs left in the work folder,
// offered until it is opened or a new take replaces it, and a work folder that keeps at most one take
// besides the one being recorded.

#include "audio/audio_io.h"
#include "capture/take_file.h"
#include "session/work_folder_files.h"
#include "support/session_fixture.h"

#include <QSignalSpy>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Phase = Session::Phase;

class LastTake : public SessionTest {
  protected:
    std::filesystem::path work() const { return dir / "cache" / "Orvane-Tidemark"; }

    // A take file as the recorder writes it, of two songs of `seconds` each, in the work folder.
    std::filesystem::path leftTake(int64_t started, double seconds = 10) {
        const auto played = AudioIO::read(writeTake("played.wav", {seconds, seconds}), 0, 1LL << 40);
        const auto file = SessionFolders::workDir() / WorkFolderFiles::takeName(started);
        writeSoundFile(file, played, 48000, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
        return file;
    }

    // A take created as a recording starts, before any sound: its header and nothing else.
    std::filesystem::path emptyTake(int64_t started) {
        const auto file = SessionFolders::workDir() / WorkFolderFiles::takeName(started);
        createTakeFile(file, 48000);
        return file;
    }

    // Records a take in which `songs` were played, and waits until its analysis is done.
    void record(Session& session, const std::vector<double>& songs) {
        desk->recorded = writeTake("played.wav", songs);
        session.startRecording(false);
        desk->shared.gated = false;
        desk->shared.frames = 48000 * 25;
        desk->shared.lastLoudFrame = 48000 * 25;
        session.recording().tick();
        session.stopRecording();
        ASSERT_TRUE(waitFor([&] { return session.phase() != Phase::analyzing; }));
    }

    std::set<std::string> workFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(LastTake, TidyingKeepsTheNewestTakeThatHoldsSoundAndRemovesOnlyLeftoversOfItsOwn) {
    leftTake(100);
    const auto cut = leftTake(200, 3);
    emptyTake(300);
    const auto recordedElsewhere = work() / WorkFolderFiles::takeName(400);
    const SoundFileHandle stillOpen = createTakeFile(recordedElsewhere, 48000); // another run records it
    const auto sameSecond = work() / WorkFolderFiles::takeName(200, 2);
    createTakeFile(sameSecond, 48000);
    writeBytes(work() / "take-50.caf", "not audio at all");
    writeBytes(work() / "take-50.caf.exported", ""); // of a take gone since
    writeBytes(work() / ".preview-7.wav", "");
    writeBytes(work() / "preview.wav", "");
    // The previews of a program that has ended go; those of one still running (this one) stay.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    writeBytes(work() / (".preview-" + std::to_string(ended) + "-3.wav"), "");
    writeBytes(work() / ("preview-" + std::to_string(ended) + ".wav"), "");
    writeBytes(work() / WorkFolderFiles::renderName(3), "");
    writeBytes(work() / WorkFolderFiles::previewName(), "");
    // Not of its own naming, or not a file it made: left alone.
    writeBytes(work() / "take-abc.caf", "");
    writeBytes(work() / "take-150.caf.part", "");
    writeBytes(work() / "notes.txt", "mine");
    writeBytes(dir / "elsewhere.caf", "mine");
    std::filesystem::create_symlink(dir / "elsewhere.caf", work() / "take-500.caf");
    mkfifo((work() / "take-600.caf").c_str(), 0600);
    std::filesystem::create_directory(work() / "take-700.caf");
    // A crash cuts the newest take in the middle of a frame.
    const auto size = std::filesystem::file_size(cut);
    std::filesystem::resize_file(cut, size - 1001);

    const auto last = WorkFolderFiles::tidy(work());

    ASSERT_TRUE(last);
    EXPECT_EQ(last->file(), cut);
    // Everything but the 1001 bytes, in whole frames of two 4-byte samples.
    const double songs = 1 + 2 * (3 + 2);
    EXPECT_DOUBLE_EQ(last->seconds, (songs * 48000 - 126) / 48000);
    EXPECT_EQ(workFiles(),
              (std::set<std::string>{"take-200.caf", "take-400.caf", "take-abc.caf", "take-150.caf.part",
                                     "notes.txt", "take-500.caf", "take-600.caf", "take-700.caf",
                                     WorkFolderFiles::renderName(3), WorkFolderFiles::previewName()}));
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere.caf"));
}

TEST_F(LastTake, AFolderWithoutTakesOrWithoutAFolderOffersNothing) {
    EXPECT_FALSE(WorkFolderFiles::tidy(dir / "missing"));
    emptyTake(300);
    EXPECT_FALSE(WorkFolderFiles::tidy(work()));
    EXPECT_TRUE(workFiles().empty());
}

TEST_F(LastTake, TheOfferedTakeOpensForReviewAndGoesWithTheNextTake) {
    const auto take = leftTake(100);
    const auto session = makeSession();
    session->settings().setAutoArm(true);
    ASSERT_EQ(desk->starts, 1);
    session->stopRecording();

    QSignalSpy changed(session.get(), &Session::lastTakeChanged);
    session->findLastTake();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(session->lastTakeOffered());
    EXPECT_DOUBLE_EQ(session->lastTakeLength(), 25);
    // Arming would remove it without asking.
    session->reset();
    EXPECT_EQ(desk->starts, 1);

    session->openLastTake();
    EXPECT_FALSE(session->lastTakeOffered());
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::review; }));
    EXPECT_EQ(session->review().songs().size(), 2);
    EXPECT_EQ(session->review().take(), take);
    EXPECT_FALSE(session->exporter().exported());

    session->reset();
    EXPECT_EQ(desk->starts, 2); // armed again, and the take it replaced is gone
    EXPECT_FALSE(std::filesystem::exists(take));
    EXPECT_EQ(workFiles(), std::set<std::string>{desk->takes.back().filename().string()});
}

TEST_F(LastTake, ANewRecordingRemovesTheOfferedTake) {
    const auto take = leftTake(100);
    const auto session = makeSession();
    session->findLastTake();
    ASSERT_TRUE(session->lastTakeOffered());
    QSignalSpy changed(session.get(), &Session::lastTakeChanged);
    session->startRecording(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(session->lastTakeOffered());
    EXPECT_FALSE(std::filesystem::exists(take));
    EXPECT_EQ(session->phase(), Phase::recording);
}

// Each run records, is quit or crashes with its take in the work folder, and the next one starts.
TEST_F(LastTake, RunAfterRunTheWorkFolderHoldsOneTakeBesidesTheOneRecorded) {
    for (int run = 0; run < 4; ++run) {
        desk->now = desk->now.addSecs(3600);
        const auto session = makeSession();
        session->findLastTake();
        EXPECT_EQ(session->lastTakeOffered(), run > 0) << run;
        EXPECT_EQ(workFiles().size(), run > 0 ? 1u : 0u) << run;
        record(*session, {10, 10});
        ASSERT_EQ(session->phase(), Phase::review);
        writeBytes(work() / ".preview-1.wav", ""); // a preview the quit left behind
        EXPECT_EQ(workFiles().size(), 2u) << run;
    }
}

// A take in use is held: a launch beside it, or the tidy of the program that uses it, neither offers nor
// removes it. Here: a take of the work folder opened for review, while a newer one is there.
TEST_F(LastTake, ATakeOpenedFromTheWorkFolderIsNeitherRemovedNorOffered) {
    const auto opened = leftTake(100);
    const auto newer = leftTake(200);
    const auto session = makeSession();
    session->analyze(QString::fromStdString(opened.string()));
    session->findLastTake();
    ASSERT_TRUE(session->lastTakeOffered());
    EXPECT_TRUE(std::filesystem::exists(opened));
    ASSERT_TRUE(waitFor([&] { return session->phase() != Phase::analyzing; }));
    EXPECT_EQ(session->phase(), Phase::review);
    EXPECT_EQ(session->review().songs().size(), 2);
    // The other launch offers the newer take; nothing is left for a third.
    const auto beside = makeSession();
    beside->findLastTake();
    EXPECT_FALSE(beside->lastTakeOffered());
    EXPECT_EQ(workFiles(), (std::set<std::string>{opened.filename().string(), newer.filename().string()}));
}

// A second copy started while the first reviews, previews or has exported its take leaves the take and
// the preview playing alone, and offers neither.
TEST_F(LastTake, AnotherLaunchLeavesTheTakeAndPreviewOfARunningOneAlone) {
    const auto first = makeSession();
    record(*first, {10, 10});
    ASSERT_EQ(first->phase(), Phase::review);
    const auto take = desk->takes.back();
    first->review().togglePreview(first->review().songs()[0]);
    ASSERT_TRUE(waitFor([&] { return !desk->played.empty(); }));
    const auto inUse = workFiles();
    ASSERT_EQ(inUse.size(), 2u); // the take and the preview that plays

    for (const bool exported : {false, true}) {
        if (exported) {
            first->exportTo(QString::fromStdString((dir / "exports").string()));
            ASSERT_TRUE(waitFor([&] { return first->phase() != Phase::exporting; }));
            ASSERT_EQ(first->phase(), Phase::done);
        }
        const auto second = makeSession();
        second->findLastTake();
        EXPECT_FALSE(second->lastTakeOffered()) << exported; // so its record button cannot remove it
        EXPECT_TRUE(std::filesystem::exists(take)) << exported;
        for (const auto& name : inUse) EXPECT_TRUE(std::filesystem::exists(work() / name)) << name;
    }
}

// Two takes started in the same second, by two copies or one after another: each its own file.
TEST_F(LastTake, ATakeStartedInTheSameSecondAsAnotherGetsAFileOfItsOwn) {
    const auto started = desk->now.toSecsSinceEpoch();
    const auto other = work() / WorkFolderFiles::takeName(started);
    std::filesystem::create_directories(work());
    const SoundFileHandle recording = createTakeFile(other, 48000); // another copy records it
    const auto size = std::filesystem::file_size(other);
    const auto session = makeSession();
    session->startRecording(false);
    ASSERT_EQ(session->phase(), Phase::recording);
    EXPECT_EQ(desk->takes.back(), work() / WorkFolderFiles::takeName(started, 2));
    EXPECT_EQ(std::filesystem::file_size(other), size);
}

// The offer tells the truth: an exported take is offered as exported, and one that held no song (sound
// shorter than a song) is not offered again, since opening it would only say that nothing was recorded.
TEST_F(LastTake, AnExportedTakeIsOfferedAsSuchAndOneWithoutASongIsNot) {
    const struct {
        std::vector<double> played;
        bool exported;
        bool offered;
    } runs[] = {
        {{10, 10}, false, true},
        {{10, 10}, true, true},
        {{5}, false, false},
    };
    for (const auto& run : runs) {
        desk->now = desk->now.addSecs(3600);
        {
            const auto session = makeSession();
            session->findLastTake();
            record(*session, run.played); // what an earlier run left goes as it starts
            if (run.exported) {
                session->exportTo(QString::fromStdString((dir / "exports").string()));
                ASSERT_TRUE(waitFor([&] { return session->phase() != Phase::exporting; }));
                ASSERT_EQ(session->phase(), Phase::done);
            }
        }
        const auto next = makeSession();
        next->findLastTake();
        EXPECT_EQ(next->lastTakeOffered(), run.offered) << run.played.size() << run.exported;
        EXPECT_EQ(next->lastTakeExported(), run.exported) << run.played.size();
        EXPECT_EQ(std::filesystem::exists(desk->takes.back()), run.offered);
    }
}

} // namespace
