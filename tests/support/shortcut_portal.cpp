/*
 * Sets up a desktop portal with a test backend on the session bus and lets a test act as the
 * person at the keyboard. The constructor writes the files that name the backend, waits for the
 * backend's "ready" line, then starts the front end and waits until its bus name is owned. After
 * that, press and rebind send calls to the backend over the bus, while report reads the lines the
 * backend prints.
 */
#include "support/shortcut_portal.h"

#include "support/private_bus.h"
#include "support/run_program.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const char* const portalFrontEnd = "/usr/libexec/xdg-desktop-portal";
const char* const backendName = "org.freedesktop.impl.portal.desktop.tidemarktest";

// Waits for the call's reply, at most ten seconds, after which timeout ends gdbus.
void askBackend(const std::string& method, const std::string& argument) {
    runProgram({"timeout", "10", "gdbus", "call", "--session", "--dest", backendName, "--object-path",
                "/org/freedesktop/portal/desktop", "--method", "org.tidemark.test.ShortcutBackend." + method,
                argument});
}

} // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // An unset variable leaves old_ without a value, which differs from one set to empty; the
    // destructor removes the first and restores the second.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (old_)
        setenv(name_, old_->c_str(), 1);
    else
        unsetenv(name_);
}

ShortcutPortal::ShortcutPortal(const TempDir& dir) {
    const auto portals = dir / "xdg-desktop-portal" / "portals";
    std::filesystem::create_directories(portals);
    writeBytes(portals / "tidemarktest.portal",
               std::string("[portal]\nDBusName=") + backendName +
                   "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=tidemarktest\n");
    // Front ends from 1.17 on choose the backend by this file, read from the backends' folder when that is
    // given; older ones by the UseIn key above.
    writeBytes(portals / "tidemarktest-portals.conf", "[preferred]\ndefault=tidemarktest\n");
    backend_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{SHORTCUT_PORTAL_BACKEND});
    if (backend_->readLine(std::chrono::seconds(10)) != "ready") throw std::runtime_error("no backend");
    // Both variables hold until the constructor ends, by an exception too, so they are in place
    // when the front end starts.
    const ScopedEnvironment portalDir("XDG_DESKTOP_PORTAL_DIR", portals.string());
    const ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "tidemarktest");
    frontEnd_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{portalFrontEnd, "--replace"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A started program may not have joined the bus yet, so its name is asked for every 50 ms, for
    // about ten seconds.
    while (!busNameTaken("org.freedesktop.portal.Desktop")) {
        if (std::chrono::steady_clock::now() > end) throw std::runtime_error("no portal front end");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The front end before its backend, which it would otherwise see leave.
ShortcutPortal::~ShortcutPortal() {
    frontEnd_.reset();
    backend_.reset();
}

std::optional<std::string> ShortcutPortal::report(double seconds) {
    return backend_->readLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds)));
}

void ShortcutPortal::press(const std::string& id) {
    askBackend("Press", id);
}

void ShortcutPortal::rebind(const std::string& trigger) {
    askBackend("Rebind", trigger);
}
