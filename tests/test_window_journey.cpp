// One whole take through the window with the real services, in the private audio session: Space, a
// three-song file played by another program, Space, the three rows, Return, the done screen and the files.

#include "app/desktop_services.h"
#include "support/run_program.h"
#include "support/window_fixture.h"

#include <atomic>
#include <thread>

class WindowJourney : public SessionTest {};

TEST_F(WindowJourney, RecordReviewAndExportThreeSongs) {
    L::forced = "en";
    const auto played = writeTake("three.wav", {9, 9, 9}, 0.3f);
    setenv("TIDEMARK_EXPORT_DIR", (dir / "exports").c_str(), 1);
    Session session(desktopServices());
    session.settings().setSource(CaptureSource::system);
    WindowFixture ui;
    ASSERT_TRUE(ui.open(session));

    ui.key(Qt::Key_Space);
    ASSERT_EQ(session.phase(), Session::Phase::recording) << session.message().toStdString();
    std::atomic<bool> ended = false;
    ProgramResult playback;
    std::thread player([&] {
        playback = runProgram({"pw-play", played.string()});
        ended = true;
    });
    waitFor([&] { return ended.load(); }, 120);
    player.join();
    ASSERT_EQ(playback.status, 0) << playback.err;
    turn(0.5);
    ui.key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return session.phase() != Session::Phase::analyzing; }, 60));
    ASSERT_EQ(session.phase(), Session::Phase::review) << session.message().toStdString();
    EXPECT_EQ(ui.items("nameField").size(), 3u);

    ui.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session.phase() == Session::Phase::done; }, 120));
    EXPECT_EQ(ui.text("exportedCount"), "3 recordings exported");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "exports"))
        if (entry.is_regular_file() && entry.path().extension() == ".wav") ++files;
    EXPECT_EQ(files, 3);
    unsetenv("TIDEMARK_EXPORT_DIR");
    L::forced.reset();
}
