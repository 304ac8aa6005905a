// The session's analysis, review edits, preview and export, on fake services and real files.

#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "audio/cover_art.h"
#include "audio/name_template.h"
#include "audio/pcm24.h"
#include "dsp/loudness.h"
#include "dsp/master.h"
#include "session/song_list_model.h"
#include "strings/l.h"
#include "support/dsp_signals.h"
#include "support/read_tags.h"
#include "support/repeat.h"
#include "support/run_program.h"
#include "support/session_fixture.h"
#include "support/small_disk.h"

#include <QSignalSpy>
#include <set>
#include <sys/stat.h>

namespace {

using Phase = Session::Phase;

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

class Analysis : public SessionTest {};

TEST_F(Analysis, ATakeBecomesNumberedSongsInTakeOrder) {
    const auto session = makeSession();
    const auto take = writeTake("take.wav", {10, 12, 9});
    review(*session, take);
    ASSERT_EQ(session->review().songs().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(session->review().songs()[i].name.toStdString(), L::format(L::s(K::itemName), i + 1));
    EXPECT_LT(session->review().songs()[0].end, session->review().songs()[1].start);
    EXPECT_EQ(session->review().takeFrames(), AudioFileReader(take).frames());
    EXPECT_EQ(session->review().take(), take);

    // Again: the same songs under new ids.
    const auto first = session->review().songs();
    review(*session, take);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(session->review().songs()[i].id, first[i].id);
        EXPECT_EQ(session->review().songs()[i].start, first[i].start);
        EXPECT_EQ(session->review().songs()[i].name, first[i].name);
    }
}

TEST_F(Analysis, TitleMarksNameTheSongs) {
    const auto session = makeSession();
    session->setTitleMarks({{48000, "Only", "", 0}});
    review(*session, writeTake("take.wav", {10, 10}));
    ASSERT_EQ(session->review().songs().size(), 2);
    EXPECT_EQ(session->review().songs()[0].name, "Only");
    EXPECT_EQ(session->review().songs()[1].name, "Only");
}

// "Nothing was playing" only when nothing was: a take whose sound was too short for a song says that.
TEST_F(Analysis, NothingFoundReturnsToIdleWithTheSourcesNoticeOrTheShortSound) {
    writeBytes(dir / "junk.wav", "not audio at all");
    const std::string tooShort = L::format(L::s(K::tooShort), 8);
    const struct {
        std::string file;
        CaptureSource source;
        std::string notice;
    } cases[] = {
        {"silent.wav", CaptureSource::browsers, L::s(K::nothingBrowser)},
        {"silent.wav", CaptureSource::system, L::s(K::nothingSystem)},
        {"missing.wav", CaptureSource::browsers, L::s(K::nothingBrowser)},
        {"junk.wav", CaptureSource::system, L::s(K::nothingSystem)},
        {"short.wav", CaptureSource::browsers, tooShort},
        {"short.wav", CaptureSource::system, tooShort},
    };
    writeTake("silent.wav", {});
    writeTake("short.wav", {5});
    for (const auto& c : cases) {
        const auto session = makeSession();
        session->settings().setSource(c.source);
        session->analyze(QString::fromStdString((dir / c.file).string()));
        EXPECT_EQ(session->phase(), Phase::analyzing);
        ASSERT_TRUE(waitFor([&] { return session->phase() != Phase::analyzing; }));
        EXPECT_EQ(session->phase(), Phase::idle) << c.file;
        EXPECT_TRUE(session->review().songs().isEmpty());
        EXPECT_EQ(session->message().toStdString(), c.notice) << c.file;
        EXPECT_EQ(session->review().sampleRate(), 48000);
    }
    EXPECT_EQ(tooShort, "The recording was shorter than 8 seconds");
}

class Review : public SessionTest {
  protected:
    void SetUp() override {
        session = makeSession();
        review(*session, writeTake("take.wav", {10, 12, 9}));
        session->settings().setMasterEnabled(false);
    }
    const Song& song(int i) const { return session->review().songs()[i]; }
    // Starts a preview and waits until it plays.
    void play(int i) {
        session->review().togglePreview(song(i));
        ASSERT_TRUE(waitFor([&] { return !session->review().playingId().isNull(); }));
    }

    std::unique_ptr<Session> session;
};

TEST_F(Review, MergeUpJoinsASongWithTheOneAbove) {
    const Song first = song(0), second = song(1), third = song(2);
    play(2);
    session->review().mergeUp(first); // the first song: nothing, the preview plays on
    EXPECT_EQ(session->review().playingId(), third.id);
    Song stale = second;
    stale.end += 1;
    session->review().mergeUp(stale); // not in the list: nothing
    EXPECT_EQ(session->review().songs().size(), 3);

    session->review().mergeUp(second);
    ASSERT_EQ(session->review().songs().size(), 2);
    EXPECT_EQ(song(0).id, first.id);
    EXPECT_EQ(song(0).name, first.name);
    EXPECT_EQ(song(0).start, first.start);
    EXPECT_EQ(song(0).end, second.end);
    EXPECT_TRUE(session->review().playingId().isNull());
    EXPECT_FALSE(desk->playing);
}

TEST_F(Review, RemoveStopsThePreviewEvenForASongNotInTheList) {
    play(0);
    Song other;
    session->review().remove(other);
    EXPECT_TRUE(session->review().playingId().isNull());
    EXPECT_EQ(session->review().songs().size(), 3);
    const QUuid middle = song(1).id;
    session->review().remove(song(1));
    ASSERT_EQ(session->review().songs().size(), 2);
    EXPECT_NE(song(0).id, middle);
    EXPECT_NE(song(1).id, middle);
}

TEST_F(Review, TotalDurationAddsTheSongsLengths) {
    QList<Song> songs = session->review().songs();
    double expected = 0;
    for (const Song& s : songs) expected += static_cast<double>(s.end - s.start) / 48000;
    EXPECT_DOUBLE_EQ(session->review().totalDuration(), expected);
}

TEST_F(Review, APreviewPlaysTheSongFadedAndNothingElse) {
    play(1);
    ASSERT_EQ(desk->played.size(), 1u);
    ChannelBuffer expected =
        AudioIO::read(*session->review().take(), song(1).start, song(1).end - song(1).start);
    DSP::fade(expected, 48000);
    ASSERT_EQ(desk->played[0][0].size(), static_cast<size_t>(song(1).end - song(1).start));
    for (size_t i = 0; i < expected[0].size(); i += 997)
        ASSERT_NEAR(desk->played[0][0][i], expected[0][i], 1e-6);
    EXPECT_TRUE(std::filesystem::exists(SessionFolders::workDir() / WorkFolderFiles::previewName()));
    // Nothing of the render is left beside the preview file.
    EXPECT_EQ(namesIn(SessionFolders::workDir()), std::set<std::string>{WorkFolderFiles::previewName()});

    // Played to the end: the row goes back to its idle look.
    desk->finished();
    EXPECT_TRUE(session->review().playingId().isNull());
}

TEST_F(Review, APreviewOfATakeGoneFromTheCachePlaysNothingAndLeavesNothing) {
    std::filesystem::remove(*session->review().take());
    session->review().togglePreview(song(0));
    ASSERT_TRUE(waitFor([&] { return session->review().preparingId().isNull(); }));
    EXPECT_TRUE(session->review().playingId().isNull());
    EXPECT_TRUE(desk->played.empty());
    EXPECT_EQ(namesIn(SessionFolders::workDir()), std::set<std::string>{});
}

TEST_F(Review, AStaleRenderNeverPlays) {
    // A, then B before A's render is done, then A stopped and started again: only the last render plays,
    // and the file played holds the samples of its song.
    session->review().togglePreview(song(0));
    session->review().togglePreview(song(2));
    EXPECT_EQ(session->review().preparingId(), song(2).id);
    ASSERT_TRUE(waitFor([&] { return !session->review().playingId().isNull(); }));
    turn(0.3);
    ASSERT_EQ(desk->played.size(), 1u);
    EXPECT_EQ(session->review().playingId(), song(2).id);
    EXPECT_EQ(desk->played[0][0].size(), static_cast<size_t>(song(2).end - song(2).start));

    session->review().togglePreview(song(0));
    session->review().togglePreview(song(0)); // cancels the preparation
    EXPECT_TRUE(session->review().preparingId().isNull());
    session->review().togglePreview(song(0)); // a new render of the same song
    ASSERT_TRUE(waitFor([&] { return desk->played.size() == 2; }));
    turn(0.3);
    EXPECT_EQ(desk->played.size(), 2u);
    EXPECT_EQ(desk->played[1][0].size(), static_cast<size_t>(song(0).end - song(0).start));
}

TEST_F(Review, AnEqualSettingsValueLeavesAPreviewPlayingAChangedToneStopsIt) {
    play(0);
    session->settings().setMastering(session->settings().mastering());
    EXPECT_EQ(session->review().playingId(), song(0).id);
    session->settings().setMasterTone("warm");
    EXPECT_TRUE(session->review().playingId().isNull());
    EXPECT_FALSE(desk->playing);

    // Changed while preparing: when the render ends, nothing plays.
    session->review().togglePreview(song(1));
    session->settings().setMasterTone("bright");
    EXPECT_TRUE(session->review().preparingId().isNull());
    turn(1.0);
    EXPECT_EQ(desk->played.size(), 1u);
}

TEST_F(Review, APlayerThatCannotPlayLeavesNothingPlaying) {
    desk->playFails = true;
    session->review().togglePreview(song(0));
    ASSERT_TRUE(waitFor([&] { return session->review().preparingId().isNull(); }));
    EXPECT_TRUE(session->review().playingId().isNull());
    EXPECT_EQ(session->message(), QString());
}

TEST_F(Review, TheModelFollowsTheListByIdAndRenamesThroughTheSession) {
    SongListModel& model = *session->review().songModel();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1), SongListModel::IdRole).toString(),
              song(1).id.toString(QUuid::WithoutBraces));
    EXPECT_DOUBLE_EQ(model.data(model.index(1), SongListModel::SecondsRole).toDouble(),
                     static_cast<double>(song(1).end - song(1).start) / 48000);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    session->review().mergeUp(song(2));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 1); // the end of the row above
    EXPECT_EQ(model.data(model.index(1), SongListModel::EndRole).toLongLong(), song(1).end);

    EXPECT_TRUE(model.setData(model.index(0), "Intro", SongListModel::NameRole));
    EXPECT_EQ(song(0).name, "Intro");
    EXPECT_EQ(model.data(model.index(0), SongListModel::NameRole).toString(), "Intro");
}

TEST_F(Review, DoneGoesBackToReviewOnlyFromDone) {
    session->backToReview();
    EXPECT_EQ(session->phase(), Phase::review);
    session->exportTo(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::done; }));
    EXPECT_EQ(session->phase(), Phase::done);
    session->backToReview();
    EXPECT_EQ(session->phase(), Phase::review);
    EXPECT_EQ(session->review().songs().size(), 3);
}

class Export : public Review {
  protected:
    std::filesystem::path exportAndWait(const std::filesystem::path& base) {
        session->exportTo(QString::fromStdString(base.string()));
        // Slow builds (the thread checker) take long over the M4A encoder.
        EXPECT_TRUE(waitFor([&] { return session->phase() != Phase::exporting; }, 120));
        return base / "2024-03-05 0907";
    }
};

TEST_F(Export, WritesEverySongIntoADatedFolderUnderNamesThatNeverCollide) {
    session->review().rename(song(0).id, "Intro");
    session->review().rename(song(1).id, "intro");
    session->review().rename(song(2).id, "Intro");
    const auto folder = exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Intro.wav", "intro 2.wav", "Intro 3.wav"}));
    EXPECT_EQ(AudioFileReader(folder / "intro 2.wav").frames(), song(1).end - song(1).start);
    EXPECT_EQ(session->exporter().folder(), folder);
    EXPECT_EQ(session->exporter().count(), 3);
    EXPECT_TRUE(session->exporter().exported());

    session->exporter().revealFolder();
    EXPECT_EQ(desk->calls.back(), "reveal " + folder.string());
}

// Each file says which song it is: the name the user left it under, the artist, album and artwork of the
// mark that named it (also after a rename), its place in the export and the day of the recording. Every
// format the same way, read back by TagLib and by FFmpeg.
TEST_F(Export, EveryFileIsTaggedFromTheMarkThatNamedItsSong) {
    const auto cover = dir / "artwork";
    ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=32x32",
                          "-frames:v", "1", "-f", "image2", "-c:v", "png", cover.string()})
                  .status,
              0);
    const auto take = writeTake("marked.wav", {10, 12, 9});
    ASSERT_EQ(runProgram({"touch", "-d", "2023-07-14 23:30", take.string()}).status, 0);
    session->setTitleMarks(
        {{48000, "AC/DC: Live — 東京", "Band", 0, "Album: One", SharedCoverArt(readCoverArt(cover))},
         {13 * 48000, "Second", "Other", 0, ""}});
    review(*session, take);
    ASSERT_EQ(session->review().songs().size(), 3);
    session->review().rename(song(1).id, "Renamed/Ünï");
    const FileTags first{"AC/DC: Live — 東京",         "Band",      "Album: One",    "1/3", "2023-07-14",
                         "Tidemark " TIDEMARK_VERSION, "image/png", readBytes(cover)};
    const FileTags second{
        "Renamed/Ünï", "Other", "", "2/3", "2023-07-14", "Tidemark " TIDEMARK_VERSION, "", ""};
    FileTags third = second;
    third.title = "Second";
    third.track = "3/3";

    for (const ExportFormat format : allExportFormats) {
        SCOPED_TRACE(std::string(valueName(format)));
        session->settings().setFormat(format);
        const auto folder = exportAndWait(dir / valueName(format).data());
        ASSERT_EQ(session->phase(), Phase::done);
        const std::string extension = "." + std::string(valueName(format));
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"AC-DC- Live — 東京" + extension,
                                                          "Renamed-Ünï" + extension, "Second" + extension}));
        const std::pair<std::string, FileTags> files[] = {
            {"AC-DC- Live — 東京", first}, {"Renamed-Ünï", second}, {"Second", third}};
        for (const auto& [name, expected] : files) {
            const auto file = folder / (name + extension);
            EXPECT_EQ(tagLibTags(file), expected) << file;
            FileTags probed = expected;
            probed.coverBytes.clear();
            EXPECT_EQ(ffprobeTags(file), probed) << file;
        }
        session->backToReview();
    }
}

// Every file holds its song as mastering it alone gives it, to the 24-bit step: songs of different
// lengths one after the other in one export, songs that take the limiter several passes among them.
TEST_F(Export, EveryFileIsItsSongFadedAndMasteredAlone) {
    std::vector<float> left(48000, 0.0f), right(48000, 0.0f);
    for (const auto& [kind, seconds] : {std::pair{Signals::SongKind::dynamic, 10.0},
                                        {Signals::SongKind::pop, 12.0},
                                        {Signals::SongKind::dynamic, 9.0}}) {
        const ChannelBuffer part = Signals::song(kind, 48000, seconds);
        left.insert(left.end(), part[0].begin(), part[0].end());
        right.insert(right.end(), part[1].begin(), part[1].end());
        left.insert(left.end(), 96000, 0.0f);
        right.insert(right.end(), 96000, 0.0f);
    }
    const auto take = dir / "songs.wav";
    writeSoundFile(take, {left, right}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    review(*session, take);
    ASSERT_EQ(session->review().songs().size(), 3);
    session->settings().setMasterEnabled(true);
    session->settings().setMasterTone("warm");
    session->settings().setMasterLoud(true);

    const auto folder = exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done);
    for (int i = 0; i < 3; ++i) {
        ChannelBuffer expected = AudioIO::read(take, song(i).start, song(i).end - song(i).start);
        DSP::fade(expected, 48000);
        expected = DSP::master(expected, 48000, session->settings().mastering()).audio;
        const ChannelBuffer written =
            AudioIO::read(folder / (song(i).name.toStdString() + ".wav"), 0, 1LL << 40);
        for (size_t c = 0; c < 2; ++c) {
            ASSERT_EQ(written[c].size(), expected[c].size()) << "song " << i;
            size_t differing = 0;
            for (size_t j = 0; j < expected[c].size(); ++j)
                differing += std::lround(written[c][j] * 8388608.0) != pcm24(expected[c][j]);
            EXPECT_EQ(differing, 0u) << "song " << i << " channel " << c;
        }
    }
}

// A take of any kind a user can open (or hand to --export-run) exports mastered: each song is read on
// one core while the other measures what has arrived. Under the thread checker, a measuring that reads
// storage the reading moves is a reported race; a wrong measurement shows in the level.
TEST_F(Export, ATakeOfEveryFileTypeExportsMastered) {
    const ChannelBuffer samples = AudioIO::read(writeTake("plain.wav", {9, 10}), 0, 1LL << 40);
    const struct {
        const char* name;
        int format; // 0: our own M4A writer
    } cases[] = {{"take.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
                 {"take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                 {"take.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                 {"take.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                 {"take.m4a", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto take = dir / c.name;
        if (c.format != 0)
            writeSoundFile(take, samples, 48000, c.format);
        else
            AudioIO::write(take, samples, 48000, ExportFormat::m4a);
        review(*session, take);
        ASSERT_EQ(session->review().songs().size(), 2);
        session->settings().setMasterEnabled(true);
        const auto folder = exportAndWait(dir / (std::string(c.name) + ".out"));
        ASSERT_EQ(session->phase(), Phase::done);
        for (int i = 0; i < 2; ++i) {
            const auto file = folder / (song(i).name.toStdString() + ".wav");
            const ChannelBuffer written = AudioIO::read(file, 0, 1LL << 40);
            EXPECT_EQ(static_cast<int64_t>(written[0].size()), song(i).end - song(i).start);
            EXPECT_NEAR(DSP::loudness(written, 48000), -14, 0.5) << file;
        }
    }
}

TEST_F(Export, NamesCollideInUnicodeLowerCase) {
    session->review().rename(song(0).id, "Äpfel");
    session->review().rename(song(1).id, "äpfel");
    session->review().rename(song(2).id, "a/b");
    session->settings().setFormatName("m4a");
    const auto folder = exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Äpfel.m4a", "äpfel 2.m4a", "a-b.m4a"}));
    EXPECT_EQ(song(2).name, "a/b");
}

TEST_F(Export, ProgressRisesSongBySongBeforeDone) {
    review(*session, writeTake("four.wav", {9, 9, 9, 9}));
    exportAndWait(dir / "base");
    session->backToReview();
    // A second export in the same minute: the same folder, its files beside the first one's.
    std::vector<double> seen;
    std::vector<std::string> order;
    QObject::connect(&session->exporter(), &TakeExport::progressChanged,
                     [&] { seen.push_back(session->exporter().progress()); });
    QObject::connect(session.get(), &Session::phaseChanged,
                     [&] { order.push_back(session->phaseName().toStdString()); });
    const auto folder = exportAndWait(dir / "base");
    EXPECT_EQ(seen, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(order, (std::vector<std::string>{"exporting", "done"}));
    EXPECT_EQ(namesIn(folder).size(), 8u);
}

// A file opened for review that stands in the export folder under a song's name is the take being read:
// it is kept, and the song takes the next free name.
TEST_F(Export, NeverReplacesTheTakeItReads) {
    const auto folder = dir / "base" / "2024-03-05 0907";
    std::filesystem::create_directories(folder);
    const auto opened = folder / "Song.wav";
    std::filesystem::rename(writeTake("song.wav", {10, 12}), opened);
    const auto size = std::filesystem::file_size(opened);
    review(*session, opened);
    session->review().rename(song(0).id, "Song");
    session->review().rename(song(1).id, "Song");
    exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Song.wav", "Song 2.wav", "Song 3.wav"}));
    EXPECT_EQ(std::filesystem::file_size(opened), size);
    EXPECT_EQ(AudioFileReader(folder / "Song 3.wav").frames(), song(1).end - song(1).start);
}

TEST_F(Export, AReadOnlyFolderFailsWithTheErrorAndOverwritesNothing) {
    const auto folder = dir / "base" / "2024-03-05 0907";
    std::filesystem::create_directories(folder);
    writeBytes(folder / "Recording 1.wav", "the user's own file");
    chmod(folder.c_str(), 0555);
    if (access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "running as a user who may write anywhere";
    exportAndWait(dir / "base");
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(session->phase(), Phase::review);
    EXPECT_EQ(session->message().toStdString(), L::format(L::s(K::exportFailed), "Permission denied"));
    EXPECT_FALSE(session->exporter().exported());
    EXPECT_FALSE(session->exporter().folder());
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Recording 1.wav"});
}

// What a read-only folder does to a user who may write anywhere: a folder where the export folder should
// be made, a disk too small for the songs (10 s of 24-bit WAV fit, 12 s do not), which is told before
// anything is written.
TEST_F(Export, AFailingStepFailsWithItsErrorAndOverwritesNothing) {
    writeBytes(dir / "file", "a file, not a folder");
    exportAndWait(dir / "file");
    EXPECT_EQ(session->phase(), Phase::review);
    EXPECT_EQ(session->message().toStdString(), L::format(L::s(K::exportFailed), "Not a directory"));

    SmallDisk disk("5m");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const auto folder = disk / "base" / "2024-03-05 0907";
    std::filesystem::create_directories(folder);
    writeBytes(folder / "Recording 2.wav", "the user's own file");
    exportAndWait(disk / "base");
    EXPECT_EQ(session->phase(), Phase::review);
    const std::string noRoom = L::s(K::exportNoRoom);
    EXPECT_TRUE(session->message().toStdString().starts_with(noRoom.substr(0, noRoom.find("%d"))))
        << session->message().toStdString();
    EXPECT_FALSE(session->exporter().exported());
    EXPECT_EQ(readBytes(folder / "Recording 2.wav"), "the user's own file");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Recording 2.wav"}));
}

// Exports in the same minute add to one folder and replace nothing in it: not an earlier export's files,
// not the user's own (also in another case), not the part file of an export still writing.
TEST_F(Export, AnExportInTheSameMinuteAddsToTheFolderAndReplacesNothing) {
    const auto folder = dir / "base" / "2024-03-05 0907";
    std::filesystem::create_directories(folder);
    writeBytes(folder / "RECORDING 1.wav", "the user's own file");
    writeBytes(folder / ".Recording 3.part.wav", "another export's song, half written");
    exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done);
    session->backToReview();
    exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done);
    EXPECT_EQ(namesIn(folder),
              (std::set<std::string>{"RECORDING 1.wav", ".Recording 3.part.wav", "Recording 1 2.wav",
                                     "Recording 2.wav", "Recording 3 2.wav", "Recording 1 3.wav",
                                     "Recording 2 2.wav", "Recording 3 3.wav"}));
    EXPECT_EQ(readBytes(folder / "RECORDING 1.wav"), "the user's own file");
    EXPECT_EQ(readBytes(folder / ".Recording 3.part.wav"), "another export's song, half written");
    for (const auto& [name, i] :
         {std::pair{"Recording 1 2.wav", 0}, {"Recording 2 2.wav", 1}, {"Recording 3 3.wav", 2}})
        EXPECT_EQ(AudioFileReader(folder / name).frames(), song(i).end - song(i).start) << name;
}

// Every name fits the file system's 255 bytes also as the hidden part file, in the longest extension:
// as much of the title as fits, cut between user-perceived characters; a leading dot would hide the
// file. The tags keep the names as the user left them.
TEST_F(Export, NamesFitTheFileSystemAndShowEverySong) {
    const struct {
        std::string name;
        std::string file;
    } cases[] = {{repeat("東京", 60), repeat("東京", 40) + "東"}, // 82 and more fail
                 {repeat("東京", 60), repeat("東京", 40) + " 2"}, // the number fits too
                 // 62 and more fail
                 {repeat("🌊", 62), repeat("🌊", 61)},
                 {repeat("e\u0301", 120), repeat("e\u0301", 81)}, // never an e without its accent
                 {"...Baby One More Time", "Baby One More Time"}};
    review(*session, writeTake("five.wav", {9, 9, 9, 9, 9}));
    ASSERT_EQ(session->review().songs().size(), 5);
    for (int i = 0; i < 5; ++i) session->review().rename(song(i).id, QString::fromStdString(cases[i].name));
    session->settings().setFormat(ExportFormat::flac);
    const auto folder = exportAndWait(dir / "base");
    ASSERT_EQ(session->phase(), Phase::done) << session->message().toStdString();
    std::set<std::string> expected;
    for (const auto& c : cases) expected.insert(c.file + ".flac");
    EXPECT_EQ(namesIn(folder), expected);
    for (int i = 0; i < 5; ++i) {
        const auto file = folder / (cases[i].file + ".flac");
        EXPECT_LE(("." + cases[i].file + ".part.flac").size(), 255u) << file;
        EXPECT_EQ(tagLibTags(file).title, cases[i].name) << file;
        EXPECT_EQ(AudioFileReader(file).frames(), song(i).end - song(i).start) << file;
    }
}

// The cache cleaned while the review waited: the first song fails after its file was begun.
TEST_F(Export, ATakeGoneBeforeExportFailsAndLeavesNoHalfWrittenFile) {
    for (const auto format : {ExportFormat::wav, ExportFormat::m4a}) {
        SCOPED_TRACE(std::string(valueName(format)));
        review(*session, writeTake("take.wav", {10, 12, 9}));
        session->settings().setFormat(format);
        std::filesystem::remove(*session->review().take());
        const auto folder = exportAndWait(dir / valueName(format).data());
        EXPECT_EQ(session->phase(), Phase::review);
        EXPECT_TRUE(session->message().startsWith(
            QString::fromStdString(L::format(L::s(K::exportFailed), "")).chopped(1)));
        EXPECT_EQ(namesIn(folder), std::set<std::string>{});
    }
}

TEST_F(Export, TheBaseFolderComesFromTheArgumentThenTheEnvironmentThenMusic) {
    setenv("TIDEMARK_EXPORT_DIR", (dir / "env").c_str(), 1);
    session->exportTo();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::done; }));
    EXPECT_EQ(session->exporter().folder(), dir / "env" / "2024-03-05 0907");
    session->backToReview();
    exportAndWait(dir / "given");
    EXPECT_EQ(session->exporter().folder(), dir / "given" / "2024-03-05 0907");
    unsetenv("TIDEMARK_EXPORT_DIR");
    session->backToReview();
    session->exportTo();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::done; }));
    EXPECT_EQ(session->exporter().folder(), SessionFolders::musicDir() / "2024-03-05 0907");
}

TEST_F(Export, OnlyFromReviewWithSongs) {
    session->reset();
    session->exportTo(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(session->phase(), Phase::idle);
    EXPECT_FALSE(std::filesystem::exists(dir / "2024-03-05 0907"));
    session->exporter().revealFolder(); // nothing exported yet
    EXPECT_TRUE(desk->calls.empty());
}

// A preview whose render ends while the session goes away is never played, and its file does not stay
// in the work folder.
TEST_F(SessionTest, APreviewRenderedDuringQuitLeavesNothing) {
    auto session = makeSession();
    review(*session, writeTake("take.wav", {30}));
    session->review().togglePreview(session->review().songs()[0]);
    // The render is under way; its result waits in the mailbox, since no event is handled here.
    const auto render = SessionFolders::workDir() / WorkFolderFiles::renderName(1);
    for (int i = 0; i < 6000 && !std::filesystem::exists(render); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(render));
    session.reset();
    for (const auto& entry : std::filesystem::directory_iterator(SessionFolders::workDir()))
        ADD_FAILURE() << "left in the work folder: " << entry.path();
}

// A session that goes away while its background work runs neither crashes nor applies the result.
TEST_F(SessionTest, DestroyedWhileWorkRuns) {
    const auto take = writeTake("take.wav", {30, 30});
    for (int round = 0; round < 3; ++round) {
        auto session = makeSession();
        session->analyze(QString::fromStdString(take.string()));
        session.reset();
        session = makeSession();
        review(*session, take);
        session->review().togglePreview(session->review().songs()[0]);
        session->exportTo(QString::fromStdString((dir / "out").string()));
        turn(0.02 * round);
        session.reset();
        QCoreApplication::processEvents();
    }
}

// Every file below `folder`, by its path from there.
std::set<std::string> filesBelow(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

class TemplateExport : public Export {
  protected:
    void SetUp() override {
        Export::SetUp();
        const auto take = writeTake("marked.wav", {10, 12, 9});
        ASSERT_EQ(runProgram({"touch", "-d", "2023-07-14 23:30", take.string()}).status, 0);
        session->setTitleMarks({{48000, "Only", "AC/DC", 0, "Live"}, {13 * 48000, "Second", "", 0, ""}});
        review(*session, take);
        ASSERT_EQ(session->review().songs().size(), 3);
    }
    // What the review's rows say each song's file will be called.
    std::vector<std::string> shownNames() const {
        const SongListModel& model = *session->review().songModel();
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.push_back(
                model.data(model.index(row), SongListModel::FileNameRole).toString().toStdString());
        return names;
    }
    // Exports into a folder for each artist and album, once the review shows these `names`; gives back the
    // tags of the second song's file.
    FileTags exportByArtistAndAlbum(const std::vector<std::string>& names) {
        session->settings().setFileNames("{artist|Unknown}/{album|Unknown}/{title}");
        EXPECT_EQ(shownNames(), names);
        const auto folder = exportAndWait(dir / "base");
        EXPECT_EQ(session->phase(), Phase::done);
        return tagLibTags(folder / names[1]);
    }
};

// The names the review shows are the names the files get, byte for byte: fields made safe, folders from
// the template's own slashes, and songs of one name numbered.
TEST_F(TemplateExport, FilesTakeTheNamesTheReviewShows) {
    const struct {
        std::string nameTemplate;
        std::vector<std::string> names;
    } cases[] = {
        {"{title}", {"Only.wav", "Second.wav", "Second 2.wav"}},
        {"[{artist} - ]{title}", {"AC-DC - Only.wav", "Second.wav", "Second 2.wav"}},
        {"{artist|Unknown}/[{album} - ]{track:02} {title}",
         {"AC-DC/Live - 01 Only.wav", "Unknown/02 Second.wav", "Unknown/03 Second.wav"}},
        {"{date}/{time} {title}",
         {"2023-07-14/2330 Only.wav", "2023-07-14/2330 Second.wav", "2023-07-14/2330 Second 2.wav"}},
    };
    int run = 0;
    for (const auto& [nameTemplate, names] : cases) {
        SCOPED_TRACE(nameTemplate);
        session->settings().setFileNames(QString::fromStdString(nameTemplate));
        EXPECT_EQ(session->review().namesProblem(), "");
        EXPECT_EQ(shownNames(), names);
        const auto folder = exportAndWait(dir / ("base" + std::to_string(++run)));
        ASSERT_EQ(session->phase(), Phase::done);
        EXPECT_EQ(filesBelow(folder), std::set<std::string>(names.begin(), names.end()));
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(session->exporter().files()[i], folder / names[i]);
        session->backToReview();
    }
}

// A song no mark named has no artist line; an artist or album typed in its place reaches the names and the
// tags, as a title does.
TEST_F(TemplateExport, AnEditedArtistAndAlbumNameAndTagTheFile) {
    SongListModel& model = *session->review().songModel();
    EXPECT_TRUE(model.data(model.index(0), SongListModel::MarkedRole).toBool());
    EXPECT_EQ(model.data(model.index(0), SongListModel::ArtistRole).toString(), "AC/DC");
    EXPECT_EQ(model.data(model.index(0), SongListModel::AlbumRole).toString(), "Live");
    EXPECT_TRUE(model.setData(model.index(1), "Band/2", SongListModel::ArtistRole));
    EXPECT_TRUE(model.setData(model.index(1), "Tour", SongListModel::AlbumRole));
    const FileTags tags = exportByArtistAndAlbum(
        {"AC-DC/Live/Only.wav", "Band-2/Tour/Second.wav", "Unknown/Unknown/Second.wav"});
    EXPECT_EQ(tags.artist, "Band/2");
    EXPECT_EQ(tags.album, "Tour");

    const auto unmarked = makeSession();
    review(*unmarked, writeTake("plain.wav", {10}));
    const SongListModel& plain = *unmarked->review().songModel();
    EXPECT_FALSE(plain.data(plain.index(0), SongListModel::MarkedRole).toBool());
    EXPECT_EQ(plain.data(plain.index(0), SongListModel::ArtistRole).toString(), "");
    EXPECT_EQ(plain.data(plain.index(0), SongListModel::CoverRole).toString(), "");
}

// The song row writes its edits through the review by its place in the list: each lands on that song
// alone, shows in the list and names and tags the exported file; a place the list no longer has changes
// nothing.
TEST_F(TemplateExport, ARowsEditsChangeThatSongAloneAndReachTheExport) {
    TakeReview& review = session->review();
    review.rename(1, "Encore");
    review.setArtist(1, "Band/2");
    review.setAlbum(1, "Tour");
    for (const int gone : {-1, 3}) {
        review.rename(gone, "Lost");
        review.setArtist(gone, "Lost");
        review.setAlbum(gone, "Lost");
    }
    const struct {
        QString name, artist, album;
    } expected[] = {{"Only", "AC/DC", "Live"}, {"Encore", "Band/2", "Tour"}, {"Second", "", ""}};
    const SongListModel& model = *review.songModel();
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const Song& song = review.songs()[row];
        EXPECT_EQ(song.name, expected[row].name);
        EXPECT_EQ(song.artist, expected[row].artist);
        EXPECT_EQ(song.album, expected[row].album);
        EXPECT_EQ(model.data(model.index(row), SongListModel::NameRole).toString(), expected[row].name);
        EXPECT_EQ(model.data(model.index(row), SongListModel::ArtistRole).toString(), expected[row].artist);
        EXPECT_EQ(model.data(model.index(row), SongListModel::AlbumRole).toString(), expected[row].album);
    }

    const FileTags tags = exportByArtistAndAlbum(
        {"AC-DC/Live/Only.wav", "Band-2/Tour/Encore.wav", "Unknown/Unknown/Second.wav"});
    EXPECT_EQ(tags.title, "Encore");
    EXPECT_EQ(tags.artist, "Band/2");
    EXPECT_EQ(tags.album, "Tour");
}

// A template that names no file is said under the field and holds the export: nothing is written.
TEST_F(TemplateExport, ATemplateThatLeadsOutIsRefusedAndWritesNothing) {
    for (const std::string nameTemplate : {"../{title}", "/{title}", "{artist}//{title}", "{genre}"}) {
        SCOPED_TRACE(nameTemplate);
        session->settings().setFileNames(QString::fromStdString(nameTemplate));
        const auto problem = AudioIO::NameTemplate(nameTemplate).problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(session->review().namesProblem().toStdString(), AudioIO::describe(*problem));
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"", "", ""}));
        exportAndWait(dir / "base");
        EXPECT_EQ(session->phase(), Phase::review);
        EXPECT_EQ(session->message().toStdString(),
                  L::format(L::s(K::exportFailed), AudioIO::describe(*problem)));
        EXPECT_FALSE(std::filesystem::exists(dir / "base"));
    }
}

} // namespace
