#pragma once

#include "support/background_program.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

// A D-Bus session bus of this test process alone, so players started by tests that run side by side never
// meet. While it exists, DBUS_SESSION_BUS_ADDRESS points at it for this process and every program it
// starts; call it before anything in the process connects to the session bus. The services the bus starts
// by itself (a portal's document store mounts a file system in its runtime folder) get a runtime folder of
// this bus alone, so that those of two tests side by side never contend for one mount.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

  private:
    TempDir runtime_;
    std::unique_ptr<BackgroundProgram> daemon_;
};

// Whether a program on the session bus owns `name`, asked through the bus daemon.
bool busNameTaken(const std::string& name);
