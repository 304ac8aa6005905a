// The real window as a person meets it: on an X server, and on a Wayland compositor (weston, on that X
// server, whose keyboard it passes on), typed into with xdotool. It shows, Space records, Ctrl+Q quits;
// its place is remembered on X11 only, since a Wayland client cannot know or choose where it is.

#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    for (const auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms))
        if (done()) return true;
    return done();
}

// Whether a child that is not reaped yet has ended.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    return line.substr(line.rfind(')') + 2, 1) == "Z";
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct DesktopRow {
    const char* name;
    bool wayland;
};

class WindowOnADesktop : public testing::TestWithParam<DesktopRow> {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr) << "runs inside scripts/audio-session";
        xServer = std::make_unique<BackgroundProgram>(std::vector<std::string>{
            "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        const auto number = xServer->readLine(20s);
        ASSERT_TRUE(number) << "no X server";
        display = ":" + *number;
        if (!GetParam().wayland) return;
        socket = "tidemark-test-" + std::to_string(getpid());
        compositor = std::make_unique<BackgroundProgram>(std::vector<std::string>{
            "env", "DISPLAY=" + display, "weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
            "--socket=" + socket, "--width=800", "--height=700", "--idle-time=0"});
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(runtime() / socket); }, 20s))
            << "no Wayland compositor";
        // The compositor takes the keyboard before any client exists, as a person's session has it before
        // Tidemark starts. Given afterwards, the hand-over reaches weston as its focus lost and found again,
        // and now and then it passes on only the loss, leaving the window without a keyboard.
        ASSERT_TRUE(focus());
    }

    static std::filesystem::path runtime() { return std::getenv("XDG_RUNTIME_DIR"); }

    // xdotool on the X server: on Wayland, what it types reaches the compositor, which hands it on.
    ProgramResult xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return runProgram(arguments, {{"DISPLAY", display}});
    }

    // Gives the keyboard to the window on X11, or to the compositor's window, which passes it on to the
    // window it shows.
    bool focus() {
        const std::vector<std::string> find = GetParam().wayland
                                                  ? std::vector<std::string>{"--class", "weston"}
                                                  : std::vector<std::string>{"--name", "^Tidemark$"};
        std::vector<std::string> arguments{"search", "--onlyvisible"};
        arguments.insert(arguments.end(), find.begin(), find.end());
        arguments.insert(arguments.end(), {"windowfocus", "--sync"});
        return waitUntil([&] { return xdotool(arguments).status == 0; }, 10s);
    }

    // The window claims its name on the session bus: a bus of its own keeps it from the other tests'.
    PrivateBus bus;
    std::unique_ptr<BackgroundProgram> xServer, compositor;
    std::string display, socket;
    TempDir home;
};

TEST_P(WindowOnADesktop, ShowsRecordsOnSpaceAndQuitsOnCtrlQ) {
    const std::filesystem::path config = home / "config", cache = home / "cache";
    // All sound: the browsers' source would find none playing and start nothing.
    std::filesystem::create_directories(config / "Orvane");
    std::ofstream(config / "Orvane" / "Tidemark.conf") << "[General]\nsource=system\n";
    std::vector<std::string> command{"sh",
                                     "-c",
                                     "echo $$; exec \"$@\"",
                                     "sh",
                                     "env",
                                     "HOME=" + home.path().string(),
                                     "XDG_CONFIG_HOME=" + config.string(),
                                     "XDG_CACHE_HOME=" + cache.string(),
                                     "TIDEMARK_REPORT_FIRST_FRAME=1",
                                     "LANGUAGE=en"};
    if (GetParam().wayland) {
        command.insert(command.end(), {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket, "DISPLAY="});
    } else {
        command.insert(command.end(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "WAYLAND_DISPLAY="});
    }
    command.push_back(TIDEMARK_BINARY);
    BackgroundProgram window(command);
    const auto pid = window.readLine(10s);
    ASSERT_TRUE(pid);
    const auto shown = window.readLine(30s);
    ASSERT_TRUE(shown && shown->starts_with("first frame")) << "the window never drew";
    if (!GetParam().wayland) {
        ASSERT_TRUE(focus());
    }

    const std::filesystem::path work = cache / "Orvane-Tidemark";
    const auto takes = [&] {
        int count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(work, ignored))
            count += entry.path().extension() == ".caf";
        return count;
    };
    // A key that reaches a loaded compositor before it has given the window its focus goes nowhere: pressed
    // again until a take starts.
    bool started = false;
    for (int press = 0; press < 3 && !started; ++press) {
        ASSERT_EQ(xdotool({"key", "space"}).status, 0);
        started = waitUntil([&] { return takes() == 1; }, 5s);
    }
    EXPECT_TRUE(started) << "Space started no take";

    // Moved by the person (on X11; a Wayland compositor places its windows itself).
    if (!GetParam().wayland) {
        ASSERT_EQ(
            xdotool({"search", "--onlyvisible", "--name", "^Tidemark$", "windowmove", "--sync", "100", "120"})
                .status,
            0);
    }
    ASSERT_EQ(xdotool({"key", "ctrl+q"}).status, 0);
    EXPECT_TRUE(waitUntil([&] { return ended(std::stoi(*pid)); }, 10s)) << "Ctrl+Q did not quit";

    std::string settings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config))
        if (entry.path().extension() == ".conf") settings += fileText(entry.path());
    if (GetParam().wayland)
        EXPECT_EQ(settings.find("position"), std::string::npos) << settings;
    else
        EXPECT_NE(settings.find("position=@Point(100 120)"), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowOnADesktop,
                         testing::Values(DesktopRow{"X11", false}, DesktopRow{"Wayland", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
