#include "support/background_program.h"
#include "support/dsp_signals.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

// Qt's graphical libraries are loaded only with the window's module, when the window is asked for, and
// the modes that need the core alone load no Qt at all. The dynamic loader's own report (LD_DEBUG=libs)
// names every library the process loads.

namespace {

const char* const windowLibraries[] = {"libQt6Gui.so", "libQt6Qml.so", "libQt6Quick.so",
                                       "libtidemark_window.so"};

const std::map<std::string, std::string> noDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"LD_DEBUG", "libs"}};

class ModesWithoutTheWindow : public testing::Test {
  protected:
    void SetUp() override {
        writeSoundFile(tone, Signals::both(Signals::sine(48000, 48000, 1000, 0.5)), 48000,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    }
    TempDir dir;
    const std::filesystem::path tone = dir / "tone.wav";
};

TEST_F(ModesWithoutTheWindow, LoadNoneOfItsLibraries) {
    const struct {
        std::vector<std::string> arguments;
        bool onQtCore; // the modes on an event loop and the desktop's services
    } modes[] = {
        {{"--measure", tone.string()}, false},
        {{"--analyze", tone.string()}, false},
        {{"--dump-strings"}, false},
        {{"--infoplist-strings", "de"}, false},
        {{"--export-run", tone.string(), (dir / "exports").string()}, true},
        {{"--nowplaying"}, true},
    };
    for (const auto& mode : modes) {
        const auto result = runTidemark(mode.arguments, noDisplay);
        const std::string& option = mode.arguments[0];
        EXPECT_NE(result.status, 128 + 11) << option;
        EXPECT_NE(result.err.find("libsndfile.so"), std::string::npos) << option << ": no loader report";
        EXPECT_EQ(result.err.find("libQt6Core.so") != std::string::npos, mode.onQtCore) << option;
        EXPECT_EQ(result.err.find("libtidemark_service_modes.so") != std::string::npos, mode.onQtCore)
            << option;
        for (const char* library : windowLibraries)
            EXPECT_EQ(result.err.find(library), std::string::npos) << option << " loads " << library;
    }
}

// The same report shows them as soon as the window is asked for, even where it cannot be shown.
TEST_F(ModesWithoutTheWindow, TheWindowLoadsThemAll) {
    const auto result = runTidemark({}, noDisplay);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("needs a display"), std::string::npos) << result.out;
    for (const char* library : windowLibraries)
        EXPECT_NE(result.err.find(library), std::string::npos) << library;
}

// A broken window module found first on the library path fails only the window, with the loader's
// reason, and the modes never notice.
TEST_F(ModesWithoutTheWindow, ABrokenWindowModuleFailsOnlyTheWindow) {
    writeBytes(dir / "libtidemark_window.so", "not a library");
    const std::map<std::string, std::string> brokenModule = {{"LD_LIBRARY_PATH", dir.path().string()}};

    const auto measured = runTidemark({"--measure", tone.string()}, brokenModule);
    EXPECT_EQ(measured.status, 0) << measured.err;
    EXPECT_TRUE(measured.out.starts_with("MEASURE I=")) << measured.out;

    const auto window = runTidemark({}, brokenModule);
    EXPECT_EQ(window.status, 1);
    EXPECT_TRUE(window.out.starts_with("tidemark: the window could not be loaded: ")) << window.out;
    EXPECT_NE(window.out.find("libtidemark_window.so"), std::string::npos) << window.out;
}

// The window draws with Qt Quick's own software renderer and says when it first drew, on the clock the
// benchmark of its start reads.
TEST(WindowStart, ReportsItsFirstFrameOnTheMonotonicClock) {
    TempDir dir;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TIDEMARK_REPORT_FIRST_FRAME", "1", 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    BackgroundProgram window({TIDEMARK_BINARY});
    const auto line = window.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(line.has_value()) << "no first frame";
    ASSERT_TRUE(line->starts_with("first frame ")) << *line;
    const double at = std::stod(line->substr(12));
    EXPECT_GT(at, static_cast<double>(before.tv_sec) + 1e-9 * static_cast<double>(before.tv_nsec));
}

} // namespace
