#pragma once

#include "support/background_program.h"
#include "support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>

// The real portal front end (xdg-desktop-portal) on this process's session bus, with a GlobalShortcuts
// backend of the tests' own as the desktop "tidemarktest" has it: found through the portal folder the front
// end is told of (older front ends) and through XDG_DATA_DIRS with a portals.conf (newer ones), both kept
// in `dir`. Both programs end with it, the front end first.
class ShortcutPortal {
  public:
    explicit ShortcutPortal(const TempDir& dir);
    ~ShortcutPortal();
    ShortcutPortal(const ShortcutPortal&) = delete;
    ShortcutPortal& operator=(const ShortcutPortal&) = delete;

    // The backend's next report of a call it received: "session app_id=…", "bind id=… description=…
    // preferred=…"; nothing if none comes within `seconds`.
    std::optional<std::string> report(double seconds = 5);

    // What a person does at the desktop: presses the keys bound to `id`, binds other keys to every
    // shortcut. Both return once the backend has sent its signal.
    static void press(const std::string& id);
    static void rebind(const std::string& trigger);

  private:
    std::unique_ptr<BackgroundProgram> backend_;
    std::unique_ptr<BackgroundProgram> frontEnd_;
};

// `name` set to `value` for as long as this lives, as a program started meanwhile sees it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};
