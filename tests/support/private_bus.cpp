/*
 * Runs a dbus-daemon for as long as the object lives and names it in DBUS_SESSION_BUS_ADDRESS, for
 * programs that inherit the environment. The variable is removed at the end, not set back to an
 * earlier value.
 */
#include "support/private_bus.h"

#include "support/run_program.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/mount.h>

PrivateBus::PrivateBus()
    : daemon_(std::make_unique<BackgroundProgram>(
          std::vector<std::string>{"env", "XDG_RUNTIME_DIR=" + runtime_.path().string(), "dbus-daemon",
                                   "--session", "--nofork", "--print-address=1"})) {
    // The daemon prints its address once it listens, so this line also tells that clients can
    // connect.
    const auto address = daemon_->readLine(std::chrono::seconds(10));
    if (!address || address->empty()) throw std::runtime_error("dbus-daemon gave no address");
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

PrivateBus::~PrivateBus() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon_.reset();
    // A document store that outlived the bus leaves its mount behind, which would keep the folder.
    umount2((runtime_ / "doc").c_str(), MNT_DETACH);
}

bool busNameTaken(const std::string& name) {
    const auto result =
        runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    // A dbus-send that fails prints no such reply, so its name counts as free.
    return result.out.find("boolean true") != std::string::npos;
}
