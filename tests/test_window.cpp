// The window on a session with fake services: what a person sees and what pressing, typing and hovering
// do, on the real QML rendered offscreen.

#include "audio/audio_io.h"
#include "support/small_disk.h"
#include "support/window_fixture.h"
#include "ui/ui_texts.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <cmath>

namespace {

QString english(K key) {
    return QString::fromStdString(L::table().at(key)[column(Lang::en)]);
}

// Puts the fake capture where a take of `seconds` would be, with these peaks since the last step, and
// lets the session take one timer step.
void step(Session& session, FakeDesk& desk, double seconds, float peak, bool gated, int64_t lastLoud) {
    desk.shared.frames = static_cast<int64_t>(seconds * 48000);
    desk.shared.peakL = peak;
    desk.shared.peakR = peak;
    desk.shared.gated = gated;
    desk.shared.lastLoudFrame = lastLoud;
    session.recording().tick();
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(WindowTest, SpaceStartsAndStopsATake) {
    ui.key(Qt::Key_Space);
    EXPECT_EQ(session->phase(), Session::Phase::recording);
    EXPECT_EQ(desk->takes.size(), 1u);
    ui.key(Qt::Key_Space);
    // Still waiting for sound: the take is dropped and the screen is idle again.
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    EXPECT_EQ(desk->teardowns, 1);
}

TEST_F(WindowTest, StatusAreaFollowsTheFirstRuleThatHolds) {
    const auto rule = [&] { return ui.item("status")->property("rule").toInt(); };
    EXPECT_EQ(rule(), 7);
    EXPECT_TRUE(ui.shown("instructionsRule"));

    session->startRecording(false);
    step(*session, *desk, 0, 0, true, -1);
    EXPECT_EQ(rule(), 2);
    EXPECT_FALSE(ui.shown("waitingLongText"));
    desk->now = desk->now.addSecs(26);
    step(*session, *desk, 0, 0, true, -1);
    EXPECT_TRUE(ui.shown("waitingLongText"));
    EXPECT_TRUE(ui.shown("waitingSettingsButton"));
    ui.click("waitingSettingsButton");
    EXPECT_EQ(desk->calls.back(), "sound settings");

    // Sound never loud enough after 5 s; quiet as well, but no signal wins.
    step(*session, *desk, 5, 0.0005f, false, -1);
    EXPECT_EQ(rule(), 3);
    EXPECT_TRUE(ui.shown("noSignalSettingsButton"));

    step(*session, *desk, 9, 0.05f, false, 9 * 48000);
    EXPECT_EQ(rule(), 4);

    step(*session, *desk, 10, 0.5f, false, 10 * 48000);
    EXPECT_EQ(rule(), 5);
    const auto shownTexts = [&] {
        QStringList texts;
        for (const auto& [item, text] : ui.visibleTexts()) texts << text;
        return texts;
    };
    EXPECT_TRUE(shownTexts().contains(english(K::recordingAuto)));
    session->settings().setAutoStop(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownTexts().contains(english(K::recording)));

    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::idle; }));
    // A message replaces every hint, and is drawn in the record colour.
    desk->startError = CaptureError::noBrowser();
    session->startRecording(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(rule(), 1);
    EXPECT_EQ(ui.text("message"), english(K::noBrowser));
}

TEST_F(WindowTest, MeterFillsTheTop54DecibelsRedFromMinusOne) {
    struct Case {
        float level;
        double fraction;
        bool red;
    };
    const Case cases[] = {{1.0f, 1.0, true},    {0.9f, 0.983, true},  {0.89f, 0.981, false},
                          {0.1f, 0.630, false}, {0.001f, 0.0, false}, {0.00001f, 0.0, false},
                          {0.0f, 0.0, false}};
    QQuickItem* meter = ui.item("meterL");
    ASSERT_NE(meter, nullptr);
    EXPECT_DOUBLE_EQ(meter->width(), 220);
    for (const Case& c : cases) {
        meter->setProperty("level", c.level);
        EXPECT_NEAR(meter->property("fraction").toDouble(), c.fraction, 0.0005) << c.level;
        EXPECT_EQ(meter->property("clipping").toBool(), c.red) << c.level;
        const auto fills = meter->findChildren<QQuickItem*>("fill");
        ASSERT_EQ(fills.size(), 1);
        EXPECT_NEAR(fills[0]->width(), 220 * c.fraction, 0.2) << c.level;
        const QColor colour = fills[0]->property("color").value<QColor>();
        EXPECT_EQ(colour.red() > 200 && colour.green() < 100, c.red) << c.level;
    }
    // While idle the meters are faint whatever their levels.
    EXPECT_DOUBLE_EQ(ui.item("meters")->opacity(), 0.35);
}

TEST_F(WindowTest, ElapsedShowsWholeMinutesAndSeconds) {
    EXPECT_EQ(UiTexts::clock(59.99), "00:59");
    EXPECT_EQ(UiTexts::clock(60), "01:00");
    EXPECT_EQ(UiTexts::clock(6000), "100:00");
    EXPECT_EQ(UiTexts::clock(-3), "00:00");
    EXPECT_EQ(UiTexts::clock(std::nan("")), "00:00");
    session->startRecording(false);
    step(*session, *desk, 59.99, 0.5f, false, 59 * 48000);
    EXPECT_EQ(ui.text("elapsed"), "00:59");
    step(*session, *desk, 6000, 0.5f, false, 6000 * 48000);
    EXPECT_EQ(ui.text("elapsed"), "100:00");
    EXPECT_DOUBLE_EQ(ui.item("meters")->opacity(), 1.0);
}

TEST_F(WindowTest, ReviewHeaderAndExportButtonCountTheSongs) {
    reviewSongs({9, 9, 9});
    EXPECT_EQ(ui.text("songCount"), "3 recordings");
    EXPECT_EQ(ui.text("exportButton"), "Export 3 recordings");
    EXPECT_TRUE(ui.item("exportButton")->isEnabled());

    session->review().remove(session->review().songs()[0].id.toString());
    session->review().remove(session->review().songs()[0].id.toString());
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.text("songCount"), "1 recording");
    EXPECT_EQ(ui.text("exportButton"), "Export 1 recording");

    session->review().remove(session->review().songs()[0].id.toString());
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.text("songCount"), "0 recordings");
    EXPECT_EQ(ui.text("exportButton"), "Export 0 recordings");
    EXPECT_FALSE(ui.item("exportButton")->isEnabled());
    EXPECT_DOUBLE_EQ(ui.item("exportButton")->opacity(), 0.4);
    ui.key(Qt::Key_Return);
    ui.click("exportButton");
    EXPECT_EQ(session->phase(), Session::Phase::review);
}

TEST_F(WindowTest, TheRecordScreenAndEachSongRowSayWhereTheTakeLostSoundAndOtherwiseNothing) {
    desk->recorded = writeTake("played.wav", {9, 9, 9});
    session->startRecording(false);
    step(*session, *desk, 5, 0.5f, false, 5 * 48000);
    EXPECT_FALSE(ui.item("takeDropouts")->isVisible());
    desk->shared.dropouts = 1;
    step(*session, *desk, 6, 0.5f, false, 6 * 48000);
    EXPECT_TRUE(ui.item("takeDropouts")->isVisible());
    EXPECT_EQ(ui.text("takeDropouts"), "1 dropout so far: a moment of sound was lost");
    desk->shared.dropouts = 3;
    step(*session, *desk, 7, 0.5f, false, 7 * 48000);
    EXPECT_EQ(ui.text("takeDropouts"), "3 dropouts so far: moments of sound were lost");
    session->stopRecording();
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::review; }));
    QCoreApplication::processEvents();
    const auto& songs = session->review().songs();
    ASSERT_EQ(songs.size(), 3);
    session->review().setDropouts({{songs[0].start + 48000 * 134 / 100, 480},
                                   {songs[1].start + 48000 * 3, 480},
                                   {songs[1].start + 48000 * 5 + 100, 960}});
    QCoreApplication::processEvents();
    const auto rows = ui.items("songDropouts");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->isVisible());
    EXPECT_EQ(rows[0]->property("text").toString(), "1 dropout at 00:01");
    EXPECT_EQ(rows[1]->property("text").toString(), "2 dropouts at 00:03, 00:05");
    EXPECT_FALSE(rows[2]->isVisible());
}

// Join and remove show on hover and can be pressed only then; they keep their places, so nothing appears
// under the pointer in place of another control, the first hover included.
TEST_F(WindowTest, HoverOffersJoinOnlyFromTheSecondRowAndMovesNothing) {
    reviewSongs({9, 9, 9});
    const auto names = ui.items("nameField");
    ASSERT_EQ(names.size(), 3u);
    const auto joins = ui.items("joinButton");
    const auto removes = ui.items("removeButton");
    const auto previews = ui.items("previewButton");
    const auto offered = [](const QQuickItem* button) {
        return button->isVisible() && button->opacity() > 0 && button->isEnabled();
    };
    const auto place = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF preview = place(previews[1]);
    ui.hover(names[1]);
    EXPECT_EQ(place(previews[1]), preview);
    for (const QQuickItem* button : {joins[1], removes[1]})
        EXPECT_FALSE(place(button).intersects(preview)) << button->objectName().toStdString();
    EXPECT_TRUE(offered(joins[1]));
    EXPECT_TRUE(offered(removes[1]));
    EXPECT_FALSE(offered(removes[0]));
    ui.hover(names[0]);
    EXPECT_FALSE(offered(joins[0]));
    EXPECT_TRUE(offered(removes[0]));
    EXPECT_FALSE(offered(removes[1]));

    ui.hover(names[1]);
    const QString second = session->review().songs()[1].id.toString();
    ui.click(joins[1]);
    ASSERT_EQ(session->review().songs().size(), 2);
    EXPECT_NE(session->review().songs()[1].id.toString(), second);
}

// More songs than the list shows: its bar is in sight and the row its edge cuts lies under a fade, so a
// person sees that the list goes on; the keyboard moving into a hidden row scrolls it into sight. Songs
// that fit show neither.
TEST_F(WindowTest, AListLongerThanItsPlaceShowsThatItGoesOnAndFollowsTheKeyboard) {
    const auto place = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // Drawn, not only there: a scroll bar's thumb that shows only while the list moves is there but clear.
    const auto inSight = [&](const QString& name) {
        const QQuickItem* item = ui.item(name);
        return item && item->isVisible() && item->opacity() > 0;
    };
    reviewSongs({9, 9, 9});
    EXPECT_FALSE(inSight("songScrollThumb"));
    EXPECT_FALSE(inSight("moreBelow"));
    EXPECT_FALSE(inSight("moreAbove"));

    reviewSongs({9, 9, 9, 9, 9, 9});
    const auto names = ui.items("nameField");
    ASSERT_EQ(names.size(), 6u);
    const QQuickItem* list = ui.item("songList");
    ASSERT_NE(list, nullptr);
    const QRectF shown = place(list);
    ASSERT_GT(place(names.back()).bottom(), shown.bottom());
    EXPECT_TRUE(inSight("songScrollThumb"));
    EXPECT_FALSE(inSight("moreAbove"));
    EXPECT_TRUE(inSight("moreBelow"));
    if (inSight("moreBelow")) {
        const QRectF fade = place(ui.item("moreBelow"));
        EXPECT_NEAR(fade.bottom(), shown.bottom(), 0.5);
        EXPECT_GE(fade.height(), 24);
    }

    ui.click(names[0]);
    for (int tab = 0; tab < 60 && !names.back()->hasActiveFocus(); ++tab) ui.key(Qt::Key_Tab);
    ASSERT_TRUE(names.back()->hasActiveFocus());
    EXPECT_TRUE(shown.contains(place(names.back())));
    EXPECT_FALSE(inSight("moreBelow"));
    EXPECT_TRUE(inSight("moreAbove"));
}

TEST_F(WindowTest, TypingANameRenamesTheSong) {
    reviewSongs({9, 9});
    const auto names = ui.items("nameField");
    ASSERT_EQ(names.size(), 2u);
    ui.click(names[1]);
    ui.key(Qt::Key_A, Qt::ControlModifier);
    for (const Qt::Key k : {Qt::Key_T, Qt::Key_I, Qt::Key_D, Qt::Key_E}) ui.key(k);
    QCoreApplication::processEvents();
    EXPECT_EQ(session->review().songs()[1].name, "tide");
    EXPECT_EQ(session->review().songs()[0].name, "Recording 1");
}

// The artist and album a now-playing mark gave are typed over in place like the name, and the song of that
// row takes them.
TEST_F(WindowTest, TypingAnArtistOrAnAlbumChangesThatSong) {
    session->setTitleMarks({{48000, "First", "Band", 0, "Live"}, {12 * 48000, "Second", "Band", 0, "Live"}});
    reviewSongs({9, 9});
    const auto artists = ui.items("artistField");
    const auto albums = ui.items("albumField");
    ASSERT_EQ(artists.size(), 2u);
    ASSERT_EQ(albums.size(), 2u);
    const auto type = [&](const QQuickItem* field, const std::vector<Qt::Key>& keys) {
        ui.click(field);
        ui.key(Qt::Key_A, Qt::ControlModifier);
        for (const Qt::Key k : keys) ui.key(k);
    };
    type(artists[1], {Qt::Key_T, Qt::Key_I, Qt::Key_D, Qt::Key_E});
    type(albums[1], {Qt::Key_E, Qt::Key_B, Qt::Key_B});
    QCoreApplication::processEvents();
    const auto& songs = session->review().songs();
    ASSERT_EQ(songs.size(), 2);
    EXPECT_EQ(songs[1].artist, "tide");
    EXPECT_EQ(songs[1].album, "ebb");
    EXPECT_EQ(songs[0].artist, "Band");
    EXPECT_EQ(songs[0].album, "Live");
    EXPECT_EQ(artists[1]->property("text").toString(), "tide");
}

TEST_F(WindowTest, ChipsSetTheMasteringAndTheFormat) {
    reviewSongs({9});
    ui.click("chip:warm");
    EXPECT_EQ(session->settings().masterTone(), "warm");
    ui.click("chip:true");
    EXPECT_TRUE(session->settings().masterLoud());
    // A chip for every format, of one width, all of them inside the row.
    const QQuickItem* fileRow = ui.item("fileRow");
    for (const ExportFormatRow& row : exportFormats) {
        const QString chip = QStringLiteral("chip:") + QString::fromUtf8(row.raw);
        ui.click(chip);
        EXPECT_EQ(session->settings().formatName(), QString::fromUtf8(row.raw));
        // The layout rounds each chip to whole pixels.
        EXPECT_NEAR(ui.item(chip)->width(), ui.item("chip:wav")->width(), 1) << row.raw;
        const QRectF inRow = ui.item(chip)->mapRectToItem(fileRow, ui.item(chip)->boundingRect());
        EXPECT_LE(inRow.right(), fileRow->width() + 0.5) << row.raw;
    }
    ui.click("chip:false");
    EXPECT_FALSE(session->settings().masterLoud());

    ui.click("masterSwitch");
    EXPECT_FALSE(session->settings().masterEnabled());
    ASSERT_TRUE(waitFor([&] { return !ui.shown("masteringRows"); }, 2));
    EXPECT_TRUE(ui.shown("fileRow"));
    ui.click("masterSwitch");
    EXPECT_TRUE(session->settings().masterEnabled());
}

TEST_F(WindowTest, DiscardingAskesFirstUnlessExported) {
    reviewSongs({9, 9});
    ui.click("newTakeButton");
    EXPECT_TRUE(ui.shown("discardQuestion"));
    ui.click("discardCancel");
    ASSERT_TRUE(waitFor([&] { return !ui.shown("discardQuestion"); }, 2));
    EXPECT_EQ(session->phase(), Session::Phase::review);
    EXPECT_EQ(session->review().songs().size(), 2);

    ui.click("newTakeButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("discardYes"); }, 2));
    turn(0.3); // the dialog settles in its place before the press
    ui.click("discardYes");
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    EXPECT_TRUE(session->review().songs().isEmpty());

    reviewSongs({9});
    setenv("TIDEMARK_EXPORT_DIR", (dir / "exports").c_str(), 1);
    ui.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::done; }));
    ui.click("backButton");
    EXPECT_EQ(session->phase(), Session::Phase::review);
    ui.click("newTakeButton");
    EXPECT_FALSE(ui.shown("discardQuestion"));
    EXPECT_EQ(session->phase(), Session::Phase::idle);
}

// The user's own file under review, then "New take", "Discard" and Space: the review is left, and the
// file stays.
TEST_F(WindowTest, DiscardingAnOpenedFileLeavesTheFile) {
    reviewSongs({9, 9});
    const auto opened = dir / "take.wav";
    ui.click("newTakeButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("discardYes"); }, 2));
    turn(0.3); // the dialog settles in its place before the press
    ui.click("discardYes");
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    ui.key(Qt::Key_Space);
    EXPECT_EQ(session->phase(), Session::Phase::recording);
    ui.key(Qt::Key_Space);
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    EXPECT_TRUE(std::filesystem::exists(opened));
}

// Quit, from the menu and with Ctrl+Q, ends the program as the close button does: the window closes.
TEST_F(WindowTest, QuitFromTheMenuOrCtrlQClosesTheWindow) {
    QMetaObject::invokeMethod(ui.window().findChild<QObject*>("appMenus"), "run", Q_ARG(QVariant, "quit"));
    EXPECT_TRUE(waitFor([&] { return !ui.window().isVisible(); }));

    ui.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window()));
    ui.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !ui.window().isVisible(); }));
}

// The menu a right click on the header opens: what applies, with its shortcuts, in the window's palette and
// inside the window however near its edge the click was.
TEST_F(WindowTest, TheMenuOpensInsideTheWindowInItsPaletteWithItsShortcuts) {
    QTest::mouseClick(&ui.window(), Qt::RightButton, {}, QPoint(ui.window().width() - 4, 8));
    ASSERT_TRUE(waitFor([&] { return ui.shown("menu:quit"); }, 2));
    turn(0.3); // the menu settles in its place
    const QRectF window(0, 0, ui.window().width(), ui.window().height());
    const QColor windowColour =
        ui.item("rootView")->property("palette").value<QObject*>()->property("window").value<QColor>();
    for (const char* key : {"menu:settings", "menu:about", "menu:quit"}) {
        const QQuickItem* entry = ui.item(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_TRUE(window.contains(entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()))))
            << key;
        const auto* palette = entry->property("palette").value<QObject*>();
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->property("window").value<QColor>(), windowColour) << key;
    }
    std::vector<QString> shortcuts;
    for (const QQuickItem* shortcut : ui.items("shortcut"))
        if (shortcut->isVisible()) shortcuts.push_back(shortcut->property("text").toString());
    EXPECT_EQ(shortcuts, (std::vector<QString>{"Ctrl+,", "Ctrl+Q"}));

    ui.click("menu:settings");
    EXPECT_TRUE(waitFor([&] { return ui.shown("autoStop"); }, 2));
    ui.key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !ui.shown("autoStop"); }, 2));
    ui.key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return ui.shown("autoStop"); }, 2));
}

// A song's name field has the editing menu of a text field.
TEST_F(WindowTest, TheNameFieldsMenuCutsAndPastes) {
    reviewSongs({9, 9});
    const auto names = ui.items("nameField");
    ASSERT_EQ(names.size(), 2u);
    ui.click(names[0]);
    ui.key(Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(&ui.window(), Qt::RightButton, {}, ui.centre(names[0]));
    ASSERT_TRUE(waitFor([&] { return ui.shown("edit:cut"); }, 2));
    turn(0.3);
    EXPECT_FALSE(ui.item("edit:paste")->isEnabled() && QGuiApplication::clipboard()->text().isEmpty());
    ui.click("edit:cut");
    EXPECT_EQ(session->review().songs()[0].name, "");
    ui.click(names[1]);
    ui.key(Qt::Key_End);
    QTest::mouseClick(&ui.window(), Qt::RightButton, {}, ui.centre(names[1]));
    ASSERT_TRUE(waitFor([&] { return ui.shown("edit:paste"); }, 2));
    turn(0.3);
    ASSERT_TRUE(ui.item("edit:paste")->isEnabled());
    ui.click("edit:paste");
    EXPECT_EQ(session->review().songs()[1].name, "Recording 2Recording 1");
}

// The window buttons sit where the desktop puts them: at the right by default, at the left with close
// first as some desktops have it, and only close where the desktop shows no minimise button.
TEST_F(SessionTest, TheWindowButtonsSitWhereTheDesktopPutsThem) {
    struct Row {
        WindowButtonLayout layout;
        bool closeAtLeft;
        bool minimise;
        bool closeBeforeMinimise;
    };
    const QString close = "close", minimise = "minimise";
    for (const Row& row : {Row{{}, false, true, false}, Row{{{close, minimise}, {}}, true, true, true},
                           Row{{{}, {close}}, false, false, false}}) {
        L::forced = "en";
        const auto session = makeSession();
        WindowFixture ui;
        ASSERT_TRUE(ui.open(*session, row.layout));
        const QQuickItem* closeButton = ui.item("closeButton");
        ASSERT_NE(closeButton, nullptr);
        const double closeX = ui.centre(closeButton).x();
        EXPECT_EQ(closeX < ui.window().width() / 2, row.closeAtLeft)
            << row.layout.left.join(",").toStdString();
        EXPECT_EQ(ui.shown("minimiseButton"), row.minimise);
        if (row.minimise) {
            EXPECT_EQ(closeX < ui.centre(ui.item("minimiseButton")).x(), row.closeBeforeMinimise);
        }
        // The names never lie under a button.
        for (const auto& [item, text] : ui.visibleTexts())
            if (text == "Tidemark") {
                EXPECT_FALSE(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                                 .intersects(closeButton->mapRectToScene(
                                     QRectF(0, 0, closeButton->width(), closeButton->height()))));
            }
        L::forced.reset();
    }
}

// The last take of an earlier run, as the idle screen and the application menu offer it. A new take asks
// before it removes it; the button and the menu open it for review.
class LastTakeWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        const auto played = AudioIO::read(writeTake("played.wav", {9, 9}), 0, 1LL << 40);
        take = SessionFolders::workDir() / "take-100.caf";
        writeSoundFile(take, played, 48000, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
        session->findLastTake();
        QCoreApplication::processEvents();
    }

    std::vector<QString> menuKeys() {
        std::vector<QString> keys;
        const QObject* menus = ui.window().findChild<QObject*>("appMenus");
        for (const QVariant& entry : menus->property("entries").toList())
            keys.push_back(entry.toMap()["key"].toString());
        return keys;
    }

    std::filesystem::path take;
};

TEST_F(LastTakeWindow, TheIdleScreenAndTheMenuOfferItAndOpenItForReview) {
    EXPECT_EQ(ui.item("status")->property("rule").toInt(), 6);
    EXPECT_EQ(ui.text("lastTakeText"), "Your last take (00:23) is still here");
    EXPECT_EQ(ui.text("lastTakeButton"), english(K::openLastTake));
    EXPECT_EQ(menuKeys(), (std::vector<QString>{"settings", "openLastTake", "about", "", "quit"}));

    ui.click("lastTakeButton");
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::review; }));
    EXPECT_EQ(session->review().songs().size(), 2);
    EXPECT_EQ(menuKeys(), (std::vector<QString>{"settings", "about", "", "quit"}));
    EXPECT_TRUE(std::filesystem::exists(take));
}

TEST_F(LastTakeWindow, TheMenuEntryOpensItToo) {
    QMetaObject::invokeMethod(ui.window().findChild<QObject*>("appMenus"), "run",
                              Q_ARG(QVariant, QVariant(QStringLiteral("openLastTake"))));
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::review; }));
    EXPECT_FALSE(session->lastTakeOffered());
}

TEST_F(LastTakeWindow, ANewTakeAsksFirstThenRemovesIt) {
    ui.key(Qt::Key_Space);
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    ASSERT_TRUE(waitFor([&] { return ui.shown("discardCancel"); }, 2));
    turn(0.3); // the dialog settles in its place before the press
    ui.click("discardCancel");
    ASSERT_TRUE(waitFor([&] { return !ui.shown("discardQuestion"); }, 2));
    EXPECT_TRUE(std::filesystem::exists(take));
    EXPECT_EQ(session->phase(), Session::Phase::idle);

    ui.click("recordButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("discardYes"); }, 2));
    turn(0.3);
    ui.click("discardYes");
    EXPECT_EQ(session->phase(), Session::Phase::recording);
    EXPECT_FALSE(std::filesystem::exists(take));
    EXPECT_EQ(ui.item("status")->property("rule").toInt(), 2);
}

// The question before the offered take goes says whether an earlier run exported it.
TEST_F(LastTakeWindow, TheQuestionSaysWhetherTheTakeWasExported) {
    for (const bool exported : {false, true}) {
        if (exported) writeBytes(take.string() + ".exported", ""); // as the run that exported it left it
        session->findLastTake();
        ASSERT_TRUE(session->lastTakeOffered());
        ui.key(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return ui.shown("discardCancel"); }, 2));
        EXPECT_EQ(ui.text("discardText"), english(exported ? K::discardSavedQ : K::discardQ));
        turn(0.3);
        ui.click("discardCancel");
        ASSERT_TRUE(waitFor([&] { return !ui.shown("discardQuestion"); }, 2));
    }
    EXPECT_TRUE(std::filesystem::exists(take));
}

TEST_F(WindowTest, DoneScreenButtonsAndReturn) {
    reviewSongs({9, 9, 9});
    setenv("TIDEMARK_EXPORT_DIR", (dir / "exports").c_str(), 1);
    ui.click("exportButton");
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::done; }));
    EXPECT_EQ(ui.text("exportedCount"), "3 recordings exported");

    ui.key(Qt::Key_Return);
    ASSERT_FALSE(desk->calls.empty());
    EXPECT_EQ(desk->calls.back().rfind("reveal ", 0), 0u) << desk->calls.back();
    ui.click("showButton");
    EXPECT_EQ(desk->calls.back().rfind("reveal ", 0), 0u);

    ui.click("backButton");
    EXPECT_EQ(session->phase(), Session::Phase::review);
    EXPECT_EQ(session->review().songs().size(), 3);
    ui.click("exportButton");
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::done; }));
    ui.click("againButton");
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    EXPECT_TRUE(session->review().songs().isEmpty());
}

TEST_F(WindowTest, SettingsMenuLockedWhileRecordingAnalysingAndExporting) {
    const auto enabled = [&] { return ui.item("settingsButton")->isEnabled(); };
    EXPECT_TRUE(enabled());
    session->startRecording(false);
    EXPECT_FALSE(enabled());
    session->stopRecording();
    EXPECT_TRUE(enabled());

    session->analyze(QString::fromStdString(writeTake("take.wav", {9, 9}).string()));
    EXPECT_EQ(session->phase(), Session::Phase::analyzing);
    EXPECT_FALSE(enabled());
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::review; }));
    EXPECT_TRUE(enabled());

    session->exportTo(QString::fromStdString((dir / "exports").string()));
    EXPECT_EQ(session->phase(), Session::Phase::exporting);
    EXPECT_FALSE(enabled());
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::done; }));
    EXPECT_TRUE(enabled());
}

TEST_F(WindowTest, TheSettingsMenuOffersTheApplicationsPlayingNowAndFollowsThemWhileOpen) {
    desk->streams = {{1, "", 10, "Firefox", "firefox"}, {2, "", 11, "Spotify", "chrome"}};
    ui.click("settingsButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("application:Spotify"); }, 2));
    EXPECT_TRUE(ui.shown("application:Firefox"));
    EXPECT_EQ(ui.text("applicationsTitle"), english(K::appsPlaying));
    EXPECT_FALSE(ui.shown("noOtherApplication"));
    ui.click("application:Spotify");
    EXPECT_EQ(session->settings().source(), CaptureSource::application);
    EXPECT_EQ(session->settings().application(), (ApplicationRule{"chrome", "Spotify"}));

    // Both end while the menu is open: Spotify stays, chosen, and nothing else plays.
    ui.click("settingsButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("application:Firefox"); }, 2));
    desk->streams.clear();
    ASSERT_TRUE(waitFor([&] { return ui.shown("noOtherApplication"); }, 3));
    EXPECT_FALSE(ui.shown("application:Firefox"));
    ASSERT_TRUE(ui.shown("application:Spotify"));
    EXPECT_TRUE(ui.item("application:Spotify")->property("checked").toBool());
    EXPECT_EQ(ui.text("noOtherApplication"), english(K::noOtherApp));
    ui.click("sourceSystem");
    EXPECT_EQ(session->settings().source(), CaptureSource::system);
}

// The settings end with the desktop's key for the recording, or where the desktop binds none, with the
// command to bind by hand: a long line in every language, which must not push the menu out of the window.
TEST_F(WindowTest, TheSettingsMenuWithTheShortcutLineStaysInsideTheWindowInEveryLanguage) {
    const QRectF window(0, 0, ui.window().width(), ui.window().height());
    const QString trigger = QStringLiteral("Ctrl+Alt+R");
    const auto inside = [&](const char* name) {
        const QQuickItem* entry = ui.item(name);
        return entry && window.contains(entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height())));
    };
    const struct {
        const char* name;
        std::function<void()> desktop;
        K key;
    } desktops[] = {
        {"bound", [&] { session->shortcut()->setTrigger(trigger); }, K::shortcutKey},
        {"no portal", [&] { session->shortcut()->markUnavailable(); }, K::shortcutNone},
    };
    EXPECT_FALSE(ui.shown("globalShortcut")) << "shown before the desktop answered";
    for (const auto& desktop : desktops) {
        desktop.desktop();
        for (const Lang lang : allLangs) {
            SCOPED_TRACE(std::string(desktop.name) + " " + std::string(code(lang)));
            L::forced = std::string(code(lang));
            session->settings().setLanguage(QString::fromStdString(*L::forced));
            ui.click("settingsButton");
            ASSERT_TRUE(waitFor([&] { return ui.shown("globalShortcut"); }, 2));
            turn(0.3); // the menu settles in its place
            EXPECT_EQ(ui.text("globalShortcut"),
                      QString::fromStdString(L::s(desktop.key)).replace(QStringLiteral("%@"), trigger));
            for (const char* name : {"globalShortcut", "autoStop", "openFolder", "recordFromTitle"})
                EXPECT_TRUE(inside(name)) << name;
            ui.key(Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return !ui.shown("globalShortcut"); }, 2));
        }
    }
}

TEST_F(WindowTest, ChoosingALanguageChangesEveryTextAndTheMenu) {
    L::forced.reset(); // the choice in the menu sets it
    setenv("LANGUAGE", "en", 1);
    reviewSongs({9, 9});
    // Chips are made anew for the new language; the texts that stay are followed by pointer.
    std::vector<std::pair<QPointer<QQuickItem>, QString>> before;
    for (const auto& [item, text] : ui.visibleTexts()) before.emplace_back(item, text);

    ui.click("settingsButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("autoStop"); }, 2));
    ui.click("autoStop");
    EXPECT_FALSE(session->settings().autoStop());
    ui.click("settingsButton");
    ASSERT_TRUE(waitFor([&] { return ui.shown("openFolder"); }, 2));
    const auto entries = ui.items("");
    QQuickItem* languageEntry = nullptr;
    for (QQuickItem* entry : entries)
        if (entry->isVisible() && entry->property("text").toString() == english(K::language))
            languageEntry = entry;
    ASSERT_NE(languageEntry, nullptr);
    ui.click(languageEntry);
    ASSERT_TRUE(waitFor([&] { return ui.shown("language:de"); }, 2));
    ui.click("language:de");
    EXPECT_EQ(session->settings().language(), "de");

    // Every text that came from the table shows its German text now.
    int checked = 0;
    for (const auto& [item, was] : before) {
        if (!item) continue;
        for (size_t k = 0; k < keyNames.size(); ++k) {
            const K key = static_cast<K>(k);
            if (was != english(key)) continue;
            EXPECT_EQ(item->property("text").toString(),
                      QString::fromStdString(L::table().at(key)[column(Lang::de)]))
                << was.toStdString();
            ++checked;
            break;
        }
    }
    EXPECT_GE(checked, 5);
    EXPECT_EQ(ui.text("songCount"), "2 Aufnahmen");
    QMetaObject::invokeMethod(ui.window().findChild<QObject*>("appMenus"), "popup", Q_ARG(QVariant, 300),
                              Q_ARG(QVariant, 20));
    ASSERT_TRUE(waitFor([&] { return ui.shown("menu:quit"); }, 2));
    EXPECT_EQ(ui.text("menu:quit"), "Tidemark beenden");
    EXPECT_EQ(ui.window().title(), "Tidemark");
    unsetenv("LANGUAGE");
}

TEST_F(WindowTest, CaptionColumnFitsTheWidestCaptionOfTheLanguage) {
    for (const char* code : {"de", "en", "ja"}) {
        session->settings().setLanguage(code);
        L::forced = code;
        reviewSongs({9});
        const auto captions = ui.items("caption");
        ASSERT_EQ(captions.size(), 3u);
        const QFont font = captions[0]->property("font").value<QFont>();
        const QFontMetricsF metrics(font);
        double widest = 0;
        for (const K key : {K::tone, K::level, K::file})
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(L::s(key))));
        const double expected = std::max(34.0, std::ceil(widest) + 2);
        for (QQuickItem* caption : captions) EXPECT_DOUBLE_EQ(caption->width(), expected) << code;
        EXPECT_NEAR(font.pointSizeF() * ui.window().screen()->logicalDotsPerInchY() / 72, 11.5, 0.01);
        session->reset();
    }
}

// While recording, the screen says how long the work folder's disk can go on at the take's rate, and under
// half an hour warns in the record colour; idle, the line keeps its place unseen.
TEST_F(WindowTest, TheRecordScreenShowsTheDisksTimeLeftAndWarnsWhenItIsShort) {
    const uint64_t reserve = uint64_t{512} << 20;
    const double takeBytesPerSecond = 48000 * 2 * 4;
    const struct {
        double minutesOfRoom; // above the reserve
        const char* shown;
        bool warned;
    } cases[] = {{20, "19 min left on this disk", true}, {125, "2 h 4 min left on this disk", false}};
    ASSERT_NE(ui.item("diskLeft"), nullptr);
    EXPECT_EQ(ui.item("diskLeft")->opacity(), 0);
    for (const auto& c : cases) {
        SmallDisk disk(
            std::to_string(reserve + static_cast<uint64_t>(c.minutesOfRoom * 60 * takeBytesPerSecond)));
        if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
        setenv("XDG_CACHE_HOME", (disk / "cache").c_str(), 1);
        session->startRecording(false);
        step(*session, *desk, 0, 0, true, -1);
        EXPECT_EQ(ui.item("diskLeft")->opacity(), 1);
        EXPECT_EQ(ui.text("diskLeft").toStdString(), c.shown);
        EXPECT_EQ(ui.shown("diskLowText"), c.warned) << c.shown;
        if (c.warned) {
            EXPECT_EQ(ui.text("diskLowText"), english(K::diskLow));
        }
        session->stopRecording();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.item("diskLeft")->opacity(), 0);
    }
}

// While recording, the screen says what plays and how many songs the take holds so far, each only when there
// is something to say, in the window's language, cut short to the screen's width and read whole.
TEST_F(WindowTest, TheRecordScreenSaysWhatPlaysAndTheSongsSoFar) {
    session->settings().setSource(CaptureSource::system);
    session->startRecording(false);
    step(*session, *desk, 0, 0, true, -1);
    EXPECT_FALSE(ui.shown("nowPlaying"));
    EXPECT_FALSE(ui.shown("songsSoFar"));
    step(*session, *desk, 5, 0.5f, false, 5 * 48000);
    EXPECT_FALSE(ui.shown("nowPlaying")); // nothing names a title
    ASSERT_TRUE(ui.shown("songsSoFar"));
    EXPECT_EQ(ui.text("songsSoFar"), "1 song so far");

    // A title that looks like a placeholder stays as it is.
    desk->nowPlaying(NowPlayingInfo{"Song %@", "Band", 0, "player", true});
    ASSERT_TRUE(waitFor([&] { return ui.shown("nowPlaying"); }, 10));
    EXPECT_EQ(ui.text("nowPlaying"), "Now: Song %@ — Band");
    const QString longTitle = QString("Very Long Title ").repeated(8).trimmed();
    desk->nowPlaying(NowPlayingInfo{longTitle.toStdString(), "", 0, "player", true});
    ASSERT_TRUE(waitFor([&] { return ui.text("nowPlaying") == "Now: " + longTitle; }, 10));
    QQuickItem* now = ui.item("nowPlaying");
    EXPECT_TRUE(now->property("truncated").toBool());
    EXPECT_LE(now->width(), 300);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(now);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "Now: " + longTitle);

    // A pause and sound again: the second song, counted in each language.
    step(*session, *desk, 30, 0.5f, false, 20 * 48000);
    step(*session, *desk, 31, 0.5f, false, 31 * 48000);
    EXPECT_EQ(ui.text("songsSoFar"), "2 songs so far");
    for (const char* code : {"de", "ja"}) {
        session->settings().setLanguage(code);
        L::forced = code;
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.text("songsSoFar").toStdString(), L::counted(K::songsSoFarOne, K::songsSoFarMany, 2))
            << code;
    }

    desk->shared.gated = true;
    session->stopRecording();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui.shown("nowPlaying"));
    EXPECT_FALSE(ui.shown("songsSoFar"));
}
