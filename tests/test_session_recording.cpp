// The session's settings, phases and recording control, on fake services.

#include "strings/l.h"
#include "support/session_fixture.h"

#include <QSignalSpy>
#include <unistd.h>

namespace {

using Phase = Session::Phase;

// Expected messages are looked up by key like this, so the tests hold in whatever language is in
// force and don't break when a wording changes.
std::string text(K key) {
    return L::s(key);
}

// Adds a second handle on the settings that the sessions keep. Tests write raw values through it
// before making a session, or read what a session has stored, with a sync() in between so that
// both sides see the same values.
class SessionSettings : public SessionTest {
  protected:
    QSettings store{QStringLiteral("Orvane"), QStringLiteral("Tidemark")};
};

// Fixes what a first start looks like. The empty language means that none has been chosen, and the
// idle phase shows that building a session begins no recording.
TEST_F(SessionSettings, AnEmptyStoreGivesTheDefaults) {
    const auto session = makeSession();
    EXPECT_EQ(session->settings().format(), ExportFormat::wav);
    EXPECT_EQ(session->settings().source(), CaptureSource::browsers);
    EXPECT_TRUE(session->settings().autoStop());
    EXPECT_FALSE(session->settings().autoArm());
    EXPECT_EQ(session->settings().language(), QString());
    EXPECT_EQ(session->settings().mastering(), DSP::MasterSettings{});
    EXPECT_EQ(session->phase(), Phase::idle);
}

// Each row writes raw text into the store and lists what a new session must make of it. Matching
// is exact and case-sensitive, and anything else gives the default: "FALSE" leaves the automatic
// stop on, and "1" leaves auto-arm off. The fields are judged separately, so in the fourth row
// "FLAC" falls back to WAV while "system" still counts.
TEST_F(SessionSettings, OnlyRecognisedStoredValuesCount) {
    const struct {
        const char* format;
        const char* source;
        const char* autoStop;
        const char* autoArm;
        ExportFormat wantFormat;
        CaptureSource wantSource;
        bool wantAutoStop;
        bool wantAutoArm;
    } cases[] = {
        {"m4a", "system", "false", "true", ExportFormat::m4a, CaptureSource::system, false, true},
        {"M4A", "System", "yes", "1", ExportFormat::wav, CaptureSource::browsers, true, false},
        {"flac", "", "FALSE", "TRUE", ExportFormat::flac, CaptureSource::browsers, true, false},
        {"FLAC", "system", "false", "true", ExportFormat::wav, CaptureSource::system, false, true},
        {"ogg", "", "", "", ExportFormat::wav, CaptureSource::browsers, true, false},
    };
    for (const auto& c : cases) {
        store.setValue("format", c.format);
        store.setValue("source", c.source);
        store.setValue("autoStop", c.autoStop);
        store.setValue("autoArm", c.autoArm);
        // The values have to be written out before the session below is made, since it reads them
        // through a settings object of its own.
        store.sync();
        const auto session = makeSession();
        EXPECT_EQ(session->settings().format(), c.wantFormat) << c.format;
        EXPECT_EQ(session->settings().source(), c.wantSource) << c.source;
        EXPECT_EQ(session->settings().autoStop(), c.wantAutoStop) << c.autoStop;
        EXPECT_EQ(session->settings().autoArm(), c.wantAutoArm) << c.autoArm;
        // Construction starts nothing, not even with auto-arm stored on.
        EXPECT_TRUE(desk->takes.empty());
    }
}

// The inner scope destroys the first session before the store is read, so the second one can only
// know the values from the store.
TEST_F(SessionSettings, ChangesAreStoredAndReadBackByTheNextSession) {
    {
        const auto session = makeSession();
        session->settings().setFormatName("m4a");
        session->settings().setSourceName("system");
        session->settings().setAutoStop(false);
        session->settings().setLanguage("de");
    }
    store.sync();
    EXPECT_EQ(store.value("format").toString(), "m4a");
    // Booleans are stored as the words "true" and "false", the only spellings that count when they
    // are read back.
    EXPECT_EQ(store.value("autoStop").toString(), "false");
    const auto session = makeSession();
    EXPECT_EQ(session->settings().format(), ExportFormat::m4a);
    EXPECT_EQ(session->settings().source(), CaptureSource::system);
    EXPECT_FALSE(session->settings().autoStop());
    EXPECT_EQ(session->settings().language(), "de");
    // The chosen language also sets this process-wide value. It is cleared so that later tests
    // don't run in German.
    L::forced.reset();
}

// The application is kept as what it says of itself, so that it is found again when it plays anew; a
// stored source "application" without one is no choice.
TEST_F(SessionSettings, TheChosenApplicationIsStoredAsItsBinaryAndNameAndTakesTheNextTake) {
    {
        const auto session = makeSession();
        QSignalSpy changed(&session->settings(), &UserSettings::sourceChanged);
        session->settings().chooseApplication("chrome", "Spotify");
        // A choice sets both the source and the application, yet is signalled once.
        EXPECT_EQ(changed.count(), 1);
        session->settings().chooseApplication("chrome", "Spotify");
        // Neither the same choice again nor an empty one changes anything, so the count below
        // stays at one.
        session->settings().chooseApplication("", "");
        EXPECT_EQ(changed.count(), 1);
    }
    store.sync();
    EXPECT_EQ(store.value("source").toString(), "application");
    EXPECT_EQ(store.value("applicationBinary").toString(), "chrome");
    EXPECT_EQ(store.value("applicationName").toString(), "Spotify");
    {
        const auto session = makeSession();
        EXPECT_EQ(session->settings().source(), CaptureSource::application);
        EXPECT_EQ(session->settings().application(), (ApplicationRule{"chrome", "Spotify"}));
        // The start must hand the stored source and application on to the capture service, and the
        // fake one keeps what it was given.
        session->startRecording(false);
        EXPECT_EQ(desk->startedSource, CaptureSource::application);
        EXPECT_EQ(desk->startedApplication, (ApplicationRule{"chrome", "Spotify"}));
        session->stopRecording();
        // Another source keeps the application for the next time it is chosen.
        session->settings().setSourceName("system");
    }
    store.sync();
    EXPECT_EQ(makeSession()->settings().application(), (ApplicationRule{"chrome", "Spotify"}));

    // Clearing the store removes the application's binary and name as well, so the source written
    // next has nothing to refer to.
    store.clear();
    store.setValue("source", "application");
    store.sync();
    const auto session = makeSession();
    EXPECT_EQ(session->settings().source(), CaptureSource::browsers);
    // The same rule holds for the setter: without a known application the source stays where it
    // was.
    session->settings().setSourceName("application");
    EXPECT_EQ(session->settings().source(), CaptureSource::browsers);
}

// The menu's applications: those playing now, and the chosen one also while it does not play.
TEST_F(SessionSettings, TheApplicationsToChooseFromArePlayingOnesAndTheChosenOne) {
    const auto session = makeSession();
    PlayingApplications& applications = session->applications();
    // Turns the entries into plain text, marking those that don't play, so that order, labels and
    // state can be compared in one go.
    const auto labels = [&] {
        std::vector<std::string> out;
        for (const QVariant& entry : applications.entries())
            out.push_back(entry.toMap().value("label").toString().toStdString() +
                          (entry.toMap().value("playing").toBool() ? "" : " (not playing)"));
        return out;
    };
    EXPECT_TRUE(applications.nonePlaying());
    EXPECT_TRUE(labels().empty());
    // Four streams give two entries. The two from one browser become one, the stream with this
    // process's own id is left out, and the one without a name is listed by its binary, "mpv".
    desk->streams = {{1, "", 10, "Firefox", "firefox"},
                     {2, "", 10, "Firefox", "firefox"},
                     {3, "", ::getpid(), "Tidemark", "tidemark"},
                     {4, "", 11, "", "mpv"}};
    applications.refresh();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Firefox", "mpv"}));
    EXPECT_FALSE(applications.nonePlaying());

    session->settings().chooseApplication("mpv", "");
    // This drops the last stream, which is the one of the application just chosen. It stays in the
    // menu, marked as not playing.
    desk->streams.pop_back();
    // The spy is created after the choice, so it counts refreshes only: the first changes the mpv
    // entry, and the second finds everything as it was.
    QSignalSpy changed(&applications, &PlayingApplications::entriesChanged);
    applications.refresh();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Firefox", "mpv (not playing)"}));
    applications.refresh();
    EXPECT_EQ(changed.count(), 1) << "signalled only when the entries change";
    // With another source the silent application is no longer the chosen one, and its entry goes
    // without another refresh.
    session->settings().setSourceName("browsers");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Firefox"}));
}

// Settings still take effect within such a session, but none of them reaches the store. Checking
// that there are no keys at all also catches a setting that is written under an unexpected name.
TEST_F(SessionSettings, AScreenshotRunStoresNothing) {
    {
        const auto session = makeSession({.storesSettings = false});
        session->settings().setFormat(ExportFormat::m4a);
        session->settings().setAutoArm(true);
        session->settings().setAutoArm(false);
        EXPECT_EQ(session->settings().format(), ExportFormat::m4a);
    }
    store.sync();
    EXPECT_TRUE(store.allKeys().isEmpty());
}

// Choosing a language sets the process-wide forced language, and an empty choice removes it again.
// When the command line has set one, the choice is still kept and signalled, but the forced
// language stays as it is.
TEST_F(SessionSettings, LanguageSetsTheForcedLanguageUnlessTheCommandLineDid) {
    int calls = 0;
    {
        const auto session = makeSession();
        QObject::connect(&session->settings(), &UserSettings::languageChanged, [&calls] { ++calls; });
        session->settings().setLanguage("ja");
        EXPECT_EQ(L::forced, "ja");
        session->settings().setLanguage("");
        EXPECT_FALSE(L::forced);
    }
    // Stands for a language given on the command line, which is in place before the session is
    // made.
    L::forced = "fr";
    {
        const auto session = makeSession({.languageFromCommandLine = true});
        QObject::connect(&session->settings(), &UserSettings::languageChanged, [&calls] { ++calls; });
        session->settings().setLanguage("ko");
        EXPECT_EQ(L::forced, "fr");
        EXPECT_EQ(session->settings().language(), "ko");
    }
    L::forced.reset();
    // Two changes in the first session, to "ja" and back to none, and one to "ko" in the second.
    // The signal comes even where the forced language stays the same.
    EXPECT_EQ(calls, 3);
}

// The first three calls set what already holds by default, and "purple" is no known tone, so none
// of the four may signal. The change of tone and the change of loudness then count as one signal
// each.
TEST_F(SessionSettings, AFieldSignalsOnlyARealChange) {
    const auto session = makeSession();
    QSignalSpy autoStop(&session->settings(), &UserSettings::autoStopChanged);
    QSignalSpy settings(&session->settings(), &UserSettings::masteringChanged);
    session->settings().setAutoStop(true);
    session->settings().setMasterEnabled(true);
    session->settings().setMasterTone("natural");
    session->settings().setMasterTone("purple");
    EXPECT_EQ(autoStop.count(), 0);
    EXPECT_EQ(settings.count(), 0);
    session->settings().setMasterTone("warm");
    session->settings().setMasterLoud(true);
    EXPECT_EQ(settings.count(), 2);
    EXPECT_EQ(session->settings().mastering(), (DSP::MasterSettings{true, DSP::Tone::warm, true}));
}

// Plays the part of the audio thread by hand. A real capture would fill desk->shared while it
// runs; here a test sets the values, through sound() or directly, and calls tick() to make the
// session look at them. Time comes from desk->now, so waiting 25 s costs nothing.
class Recording : public SessionTest {
  protected:
    // Sound has arrived: `frames` of take, the last loud one at `lastLoud`.
    void sound(int64_t frames, int64_t lastLoud, float peak = 0.5f) {
        // While the gate is closed the recording counts as waiting for sound. Opening it is what
        // turns a stop from discarding the take into analysing it.
        desk->shared.gated = false;
        desk->shared.frames = frames;
        desk->shared.lastLoudFrame = lastLoud;
        desk->shared.peakL = peak;
        desk->shared.peakR = peak;
    }
};

// Follows one take from start to stop and the hold on the system's sleep along with it: taken once
// at the start and given back at the stop.
TEST_F(Recording, AStartMovesToRecordingAndHoldsTheSystemAwake) {
    const auto session = makeSession();
    session->startRecording(false);
    EXPECT_EQ(session->phase(), Phase::recording);
    EXPECT_TRUE(session->recording().waiting());
    ASSERT_EQ(desk->takes.size(), 1u);
    // The file is named after the clock in whole seconds, so two takes begun in the same second
    // would share a name. Tests that compare takes therefore move desk->now forward between them.
    EXPECT_EQ(desk->takes[0],
              SessionFolders::workDir() / ("take-" + std::to_string(desk->now.toSecsSinceEpoch()) + ".caf"));
    EXPECT_EQ(desk->calls, std::vector<std::string>{"inhibit Recording"});
    session->stopRecording();
    EXPECT_EQ(desk->calls.back(), "release");
}

// A missing browser has a message of its own, while other errors are put into a general one, a
// stream error with its code: -111 shows as "stream(-111)". A quiet start fails without a message,
// as auto-arm needs it to, since it keeps trying.
TEST_F(Recording, AFailedStartSaysWhyUnlessQuiet) {
    const struct {
        CaptureError error;
        bool quiet;
        std::string message;
    } cases[] = {
        {CaptureError::noBrowser(), false, text(K::noBrowser)},
        {CaptureError::stream(-111), false, L::format(text(K::cantStart), "stream(-111)")},
        {CaptureError::noOutputDevice(), false, L::format(text(K::cantStart), "noOutputDevice")},
        {CaptureError::noBrowser(), true, ""},
    };
    for (const auto& c : cases) {
        desk->startError = c.error;
        const auto session = makeSession();
        session->startRecording(c.quiet);
        EXPECT_EQ(session->phase(), Phase::idle);
        EXPECT_EQ(session->message().toStdString(), c.message);
        // A failed start must not have asked to keep the system awake, as no stop would follow to
        // release it.
        EXPECT_TRUE(desk->calls.empty());
    }
}

// A recording beside the window: its takes go to a folder of its own, and its silence may be shorter.
TEST_F(Recording, ALaunchChoosesTheTakeFolderAndTheSilenceThatEndsATake) {
    const auto own = dir / "own";
    std::filesystem::create_directories(own);
    // The default limit lies between the first two rows: 3.5 s of silence go on and 20.5 s end the
    // take. With a limit of 3 s, 2.5 s go on and 3.5 s end it.
    const struct {
        SessionLaunch launch;
        double silence; // seconds since the last loud frame
        bool ends;
    } cases[] = {
        {{}, 3.5, false},
        {{}, 20.5, true},
        {{.takeFolder = own, .stopAfterSilence = 3}, 2.5, false},
        {{.takeFolder = own, .stopAfterSilence = 3}, 3.5, true},
    };
    for (const auto& c : cases) {
        desk->takes.clear();
        const auto session = makeSession(c.launch);
        session->startRecording(false);
        ASSERT_EQ(desk->takes.size(), 1u);
        EXPECT_EQ(desk->takes[0].parent_path(),
                  c.launch.takeFolder.empty() ? SessionFolders::workDir() : c.launch.takeFolder);
        // A take of 30 s whose last loud frame lies the given silence before its end: for 3.5 s
        // that is 26.5 * 48000 = frame 1272000.
        sound(48000 * 30, static_cast<int64_t>(48000 * (30 - c.silence)));
        session->recording().tick();
        EXPECT_EQ(session->phase() != Phase::recording, c.ends) << c.silence;
        // Ends the takes that are still running. For those the tick has already ended it does
        // nothing.
        session->stopRecording();
    }
}

// No sound has arrived, so there is nothing to analyse: the stop goes straight back to idle,
// removes the file and says nothing.
TEST_F(Recording, StopWhileWaitingDeletesTheTakeAndReturnsToIdleSilently) {
    const auto session = makeSession();
    session->startRecording(false);
    session->recording().tick();
    ASSERT_TRUE(std::filesystem::exists(desk->takes[0]));
    session->stopRecording();
    EXPECT_EQ(session->phase(), Phase::idle);
    EXPECT_FALSE(std::filesystem::exists(desk->takes[0]));
    EXPECT_FALSE(session->review().take());
    EXPECT_EQ(session->message(), QString());
    session->stopRecording(); // not recording: nothing
    // The second stop must not tear the capture down again.
    EXPECT_EQ(desk->teardowns, 1);
}

TEST_F(Recording, ANewTakeDeletesThePreviousTakesFile) {
    const auto session = makeSession();
    session->startRecording(false);
    const auto first = desk->takes[0];
    // This is the audio the analysis will find in the take. It has to be set before the stop.
    desk->recorded = writeTake("played.wav", {10});
    // 13 s with the last loud frame at 11 s leave 2 s of silence, well below the 20 s that would
    // end the take by themselves.
    sound(48000 * 13, 48000 * 11);
    session->recording().tick();
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::review; }));
    EXPECT_TRUE(std::filesystem::exists(first));
    // The next take needs another second and thus another file name; with the same name the check
    // that the first file is gone would prove nothing.
    desk->now = desk->now.addSecs(60);
    session->reset();
    session->startRecording(false);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(session->review().songs().isEmpty());
}

// A file opened for review belongs to the user: no new take, quiet or pressed, discarded or kept, removes
// it. Only the takes the session recorded itself go.
TEST_F(Recording, AFileOpenedForReviewOutlivesEveryNewTake) {
    const auto session = makeSession();
    const auto opened = writeTake("my-own-recording.wav", {10});
    // The size is kept as well, because a file that was overwritten or cut short would still
    // exist.
    const auto size = std::filesystem::file_size(opened);
    review(*session, opened);

    session->reset();
    session->startRecording(false);
    session->stopRecording(); // still waiting: the new take goes
    EXPECT_FALSE(std::filesystem::exists(desk->takes[0]));

    desk->recorded = writeTake("played.wav", {10});
    desk->now = desk->now.addSecs(60);
    session->settings().setAutoArm(true); // a quiet start at once
    ASSERT_EQ(session->phase(), Phase::recording);
    sound(48000 * 13, 48000 * 11);
    session->recording().tick();
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::review; }));
    desk->now = desk->now.addSecs(60);
    // Turned off first, because with auto-arm on the reset would itself start a take.
    session->settings().setAutoArm(false);
    session->reset();
    session->startRecording(false); // the recorded take before it goes
    // Index 0 is the take discarded while waiting, and index 1 the one recorded through auto-arm.
    EXPECT_FALSE(std::filesystem::exists(desk->takes[1]));

    ASSERT_TRUE(std::filesystem::exists(opened));
    EXPECT_EQ(std::filesystem::file_size(opened), size);
}

// Each tick takes the peak gathered since the last one and sets it back to zero. Without a new
// peak the shown level falls to 0.82 of itself per tick.
TEST_F(Recording, TheMetersDecayInFloatSteps) {
    const auto session = makeSession();
    session->startRecording(false);
    sound(4800, 4800, 1.0f);
    session->recording().tick();
    EXPECT_EQ(session->recording().levelL(), 1.0f);
    EXPECT_EQ(desk->shared.peakL.load(), 0.0f);
    float expected = 1.0f;
    for (int i = 0; i < 20; ++i) {
        session->recording().tick();
        expected *= 0.82f;
        // Exact equality is possible because the expected value goes through the same float
        // multiplications, one per tick.
        EXPECT_EQ(session->recording().levelL(), expected);
    }
    // After 20 steps 0.82 has shrunk to about 0.019, so the right channel must be below 0.02 too.
    EXPECT_LT(session->recording().levelR(), 0.02f);
}

// Two clocks are at work: the hint for a long wait follows the time of day, as no frames arrive
// yet, while "no signal" and the elapsed time follow the number of frames recorded. Both limits
// are tested exactly at their value and just beyond it.
TEST_F(Recording, TheHintsFollowTheTakesTime) {
    const auto session = makeSession();
    session->startRecording(false);
    // Waiting with nothing recorded: no "no signal", and the long hint only after 25 s.
    desk->now = desk->now.addSecs(25);
    session->recording().tick();
    EXPECT_TRUE(session->recording().waiting());
    EXPECT_FALSE(session->recording().waitingLong());
    EXPECT_FALSE(session->recording().noSignal());
    // One millisecond more makes the wait longer than 25 s.
    desk->now = desk->now.addMSecs(1);
    session->recording().tick();
    EXPECT_TRUE(session->recording().waitingLong());

    // Sound arrives, but nothing loud: "no signal" after more than 4 s.
    sound(4 * 48000, -1, 0.0f);
    // A last loud frame of -1 means that none has been loud yet. Exactly 4 s are still within the
    // limit.
    session->recording().tick();
    EXPECT_FALSE(session->recording().waiting());
    EXPECT_FALSE(session->recording().waitingLong());
    EXPECT_FALSE(session->recording().noSignal());
    // Frame 192001 is the first beyond 4 s.
    desk->shared.frames = 4 * 48000 + 1;
    session->recording().tick();
    EXPECT_TRUE(session->recording().noSignal());
    EXPECT_DOUBLE_EQ(session->recording().elapsed(), (4.0 * 48000 + 1) / 48000);
}

// The warning is for a level between two limits, neither of which counts as low itself: 0.18 is
// loud enough, and 0.001 is no audible signal and so not a quiet one.
TEST_F(Recording, ALowLevelNeedsEightSecondsOfAnAudibleButQuietTake) {
    const struct {
        float peak;
        bool low;
    } cases[] = {{0.1f, true}, {0.2f, false}, {0.0f, false}, {0.001f, false}, {0.18f, false}};
    for (const auto& c : cases) {
        const auto session = makeSession();
        session->startRecording(false);
        sound(8 * 48000, 8 * 48000, c.peak);
        session->recording().tick();
        EXPECT_FALSE(session->recording().lowLevel()) << c.peak;
        // One frame past 8 s, now with a peak of zero, so the verdict must rest on the loudest
        // peak of the take and not on the falling meter. A peak of 0.2 would have decayed to
        // 0.164, under the limit of 0.18, yet must not count as low.
        sound(8 * 48000 + 1, 8 * 48000, 0.0f);
        session->recording().tick();
        EXPECT_EQ(session->recording().lowLevel(), c.low) << c.peak;
    }
}

// The silence is the distance from the last loud frame to the end of the take: 30 s minus 10 s is
// exactly 20 s and goes on, and a single frame more stops it.
TEST_F(Recording, TheAutomaticStopComesAfterTwentySecondsOfSilenceOnly) {
    desk->recorded = writeTake("played.wav", {10});
    const struct {
        bool autoStop;
        int64_t frames;
        int64_t lastLoud;
        bool stops;
    } cases[] = {
        {true, 30 * 48000, 10 * 48000, false},    // exactly 20 s: not yet
        {true, 30 * 48000 + 1, 10 * 48000, true}, // more than 20 s
        {true, 300 * 48000, -1, false},           // never before the first loud frame
        {false, 300 * 48000, 10 * 48000, false},  // turned off
    };
    for (const auto& c : cases) {
        const auto session = makeSession();
        session->settings().setAutoStop(c.autoStop);
        session->startRecording(false);
        sound(c.frames, c.lastLoud, 0.0f);
        session->recording().tick();
        EXPECT_EQ(session->phase(), c.stops ? Phase::analyzing : Phase::recording) << c.frames;
        // Lets a running analysis finish before the session goes out of scope. Where the recording
        // goes on, the condition holds at once.
        ASSERT_TRUE(waitFor([&] { return session->phase() != Phase::analyzing; }));
    }
}

TEST_F(Recording, ABrokenTakeEndsLikeAStopAndIsAnalysed) {
    desk->recorded = writeTake("played.wav", {10, 12});
    const auto session = makeSession();
    session->startRecording(false);
    sound(48000 * 20, 48000 * 19);
    session->recording().tick();
    EXPECT_EQ(session->phase(), Phase::recording);
    desk->shared.failure = -28; // the disk is full
    // The failure is noticed at the next tick, not when it is set. What was recorded up to then is
    // kept and analysed, so both songs are still found.
    session->recording().tick();
    EXPECT_EQ(desk->teardowns, 1);
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::review; }));
    EXPECT_EQ(session->review().songs().size(), 2);
}

// Dropouts reach the session in two ways: a running count that each tick reads, and a list of
// positions and lengths in frames that is matched to the songs once they are known.
TEST_F(Recording, DropoutsShowWhileRecordingAndEverySongListsItsOwnFromItsStart) {
    desk->recorded = writeTake("played.wav", {10, 12}); // songs at about 1-11 s and 13-25 s
    const auto session = makeSession();
    session->startRecording(false);
    sound(48000 * 5, 48000 * 5);
    session->recording().tick();
    EXPECT_EQ(session->recording().dropoutCount(), 0);
    desk->shared.dropouts = 2;
    session->recording().tick();
    EXPECT_EQ(session->recording().dropoutCount(), 2);
    // One in the first song, one in the pause between the songs, two in the second.
    desk->dropouts = {{48000 * 3, 480}, {48000 * 12, 480}, {48000 * 16, 4800}, {48000 * 18, 480}};
    // The list has to be in place before this stop, since the analysis that it begins decides
    // which song each dropout belongs to.
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::review; }));

    const SongListModel& model = *session->review().songModel();
    ASSERT_EQ(model.rowCount(), 2);
    // The model gives seconds from the start of the song. This turns them back into frames of the
    // take, rounding away the error of the division, so they can be compared with the list above.
    const auto listed = [&](int row) {
        const auto start = model.data(model.index(row), SongListModel::StartRole).toLongLong();
        std::vector<int64_t> framesInTake;
        for (const QVariant& seconds :
             model.data(model.index(row), SongListModel::DropoutSecondsRole).toList())
            framesInTake.push_back(std::llround(seconds.toDouble() * 48000) + start);
        return framesInTake;
    };
    // The dropout at 12 s lies in the pause and belongs to neither song.
    EXPECT_EQ(listed(0), std::vector<int64_t>{48000 * 3});
    EXPECT_EQ(listed(1), (std::vector<int64_t>{48000 * 16, 48000 * 18}));

    // Another file under review holds none of them.
    review(*session, writeTake("other.wav", {10, 12}));
    // The other file has songs of the same lengths at the same places, so dropouts kept from the
    // last take would show up here.
    EXPECT_TRUE(model.data(model.index(0), SongListModel::DropoutSecondsRole).toList().isEmpty());
    EXPECT_TRUE(model.data(model.index(1), SongListModel::DropoutSecondsRole).toList().isEmpty());
}

// The record screen says what plays and how many songs the take holds so far, without analysing it: the
// first sound is the first song, a change of title or a pause begins the next, but not twice for one.
TEST_F(Recording, TheTakeFollowsWhatPlaysAndCountsItsSongsByTitlesAndPauses) {
    const auto session = makeSession();
    session->settings().setSource(CaptureSource::system);
    TakeRecording& take = session->recording();
    // Reports a title as a player would. It reaches the take only through the event loop, which is
    // why the test then waits with follows().
    const auto play = [&](const std::string& title, const std::string& artist) {
        desk->nowPlaying(NowPlayingInfo{title, artist, 180, "player", true});
    };
    const auto follows = [&](const QString& title) {
        return waitFor([&] { return take.nowTitle() == title; }, 10);
    };
    // Gives the take a length and a last loud moment, both in seconds, and ticks once. Equal
    // values mean that it is loud right now, and a gap between them is a pause.
    const auto heard = [&](double seconds, double lastLoud) {
        sound(static_cast<int64_t>(seconds * 48000), static_cast<int64_t>(lastLoud * 48000));
        take.tick();
    };

    session->startRecording(false);
    play("One", "Band");
    take.tick();
    EXPECT_EQ(take.songsSoFar(), 0); // still waiting for sound
    // The title came while the take was still waiting and didn't count. The first sound makes it
    // the first song.
    heard(10, 10);
    ASSERT_TRUE(follows("One"));
    EXPECT_EQ(take.nowArtist(), "Band");
    EXPECT_EQ(take.songsSoFar(), 1);

    // A new title: the second song. One without an artist shows none.
    heard(30, 30);
    play("Two", "");
    ASSERT_TRUE(follows("Two"));
    EXPECT_EQ(take.nowArtist(), "");
    EXPECT_EQ(take.songsSoFar(), 2);

    // A pause after it, and sound again: the third.
    heard(60, 55);
    // Five seconds of silence alone add nothing. The count rises only when sound returns, so
    // silence at the end of a take is not a song.
    EXPECT_EQ(take.songsSoFar(), 2);
    heard(61, 61);
    EXPECT_EQ(take.songsSoFar(), 3);

    // The player names the third song a moment after the pause that began it: still the third.
    heard(62, 62);
    // The pause has already begun the third song, and a title that follows it so closely belongs
    // to that same song.
    play("Three", "Band");
    ASSERT_TRUE(follows("Three"));
    EXPECT_EQ(take.songsSoFar(), 3);

    // A pause too short to part two songs parts nothing.
    heard(70, 69.9);
    // Only 0.1 s passed without loud sound, far less than the 5 s that parted the songs before.
    heard(70.1, 70.1);
    EXPECT_EQ(take.songsSoFar(), 3);

    // The next take starts from nothing, and takes what still plays as its first song.
    desk->shared.gated = true;
    // With the gate closed again the take counts as waiting, so this stop discards it and returns
    // to idle without an analysis, and the next start can follow at once.
    session->stopRecording();
    session->startRecording(false);
    EXPECT_EQ(take.nowTitle(), "");
    EXPECT_EQ(take.nowArtist(), "");
    EXPECT_EQ(take.songsSoFar(), 0);
    heard(2, 2);
    // No new title was reported: the player still has "Three" on, and the new take picks that up.
    ASSERT_TRUE(follows("Three"));
    EXPECT_EQ(take.songsSoFar(), 1);
    session->stopRecording();
}

TEST_F(Recording, AutoArmTriesAtOnceThenEveryThreeSecondsUntilArmed) {
    desk->startError = CaptureError::noBrowser();
    const auto session = makeSession();
    session->settings().setAutoArm(true);
    EXPECT_EQ(desk->starts, 1);
    EXPECT_EQ(session->message(), QString()); // quiet
    // The retries are 3 s apart, so 3.3 s of turning events hold exactly one more try, with some
    // slack for the timer.
    turn(3.3);
    EXPECT_EQ(desk->starts, 2);
    EXPECT_EQ(session->phase(), Phase::idle);
    desk->startError.reset();
    turn(3.3);
    EXPECT_EQ(desk->starts, 3);
    EXPECT_EQ(session->phase(), Phase::recording);
    session->stopRecording();
    // The stop came while waiting and led back to idle with auto-arm still on. Even so, no new try
    // may follow.
    turn(3.3);
    EXPECT_EQ(desk->starts, 3); // the retries ended when the phase left idle
}

TEST_F(Recording, TurningAutoArmOffEndsTheRetries) {
    desk->startError = CaptureError::noBrowser();
    const auto session = makeSession();
    session->settings().setAutoArm(true);
    session->settings().setAutoArm(false);
    // From here on a start would succeed, so a retry that was still running would show both in the
    // count and in the phase.
    desk->startError.reset();
    turn(3.3);
    EXPECT_EQ(desk->starts, 1);
    EXPECT_EQ(session->phase(), Phase::idle);
}

// "Record again" leaves the last take behind: the clock starts from zero, not from its length.
TEST_F(Recording, AfterATakeReviewedTheIdleClockIsBackAtZero) {
    const auto session = makeSession();
    session->startRecording(false);
    desk->recorded = writeTake("played.wav", {10});
    sound(48000 * 13, 48000 * 11);
    session->recording().tick();
    // The take's 13 s are on the clock here; without this check, the zero at the end could be a
    // clock that never ran.
    ASSERT_GT(session->recording().elapsed(), 10);
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Phase::review; }));
    session->reset();
    EXPECT_EQ(session->phase(), Phase::idle);
    EXPECT_EQ(session->recording().elapsed(), 0);
}

// What the window said about the browsers no longer holds once the source is another.
TEST_F(Recording, ChangingTheSourceClearsWhatWasSaidAboutTheOldOne) {
    desk->startError = CaptureError::noBrowser();
    const auto session = makeSession();
    session->startRecording(false);
    ASSERT_EQ(session->message().toStdString(), text(K::noBrowser));
    session->settings().setSource(CaptureSource::system);
    EXPECT_EQ(session->message(), QString());
}

// With auto-arm on, leaving the review doesn't rest at idle: the reset clears the songs and starts
// the next take within the same call.
TEST_F(Recording, ResetReturnsToIdleAndArmsAtOnce) {
    const auto session = makeSession();
    review(*session, writeTake("take.wav", {10}));
    session->settings().setAutoArm(true); // not idle: no start
    EXPECT_TRUE(desk->takes.empty());
    session->reset();
    EXPECT_EQ(session->phase(), Phase::recording);
    EXPECT_TRUE(session->review().songs().isEmpty());
}

TEST_F(Recording, OpenSoundSettingsAsksTheDesktop) {
    const auto session = makeSession();
    session->recording().openSoundSettings();
    EXPECT_EQ(desk->calls, std::vector<std::string>{"sound settings"});
}

} // namespace
