/*
 * Judges whether a window could open from environment variables and the socket files they name,
 * without connecting to anything. One sign is enough, and the later ones are not tested once it is
 * found.
 */
#include "app/display_check.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Unset and empty look the same to the callers; a std::string must not be built from a null
// pointer.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool waylandSocketExists() {
    const std::string display = env("WAYLAND_DISPLAY");
    if (display.empty()) return false;
    if (display.front() == '/') return std::filesystem::exists(display);
    const std::string runtime = env("XDG_RUNTIME_DIR");
    return !runtime.empty() && std::filesystem::exists(std::filesystem::path(runtime) / display);
}

// ":1" and ":1.0" are local servers with a socket in /tmp/.X11-unix; a display on another host is
// trusted as given.
bool xServerExists() {
    const std::string display = env("DISPLAY");
    if (display.empty()) return false;
    if (display.front() != ':') return true;
    // For ":1.0" the dot is at 2, so one character is taken, "1"; for ":1" the length is huge and
    // substr stops at the end.
    const std::string number = display.substr(1, display.find('.') - 1);
    return std::filesystem::exists("/tmp/.X11-unix/X" + number);
}

} // namespace

bool displayAvailable() {
    return !env("QT_QPA_PLATFORM").empty() || waylandSocketExists() || xServerExists();
}
