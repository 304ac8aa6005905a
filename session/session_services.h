#pragma once

#include "nowplaying/now_playing_watcher.h"
#include "platform/desktop.h"
#include "platform/global_shortcut.h"
#include "platform/notifier.h"
#include "platform/preview_player.h"
#include "session/disk_space.h"
#include "session/recorder.h"

#include <QDateTime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// Everything outside the session's own logic that it works with, handed in at construction so that tests
// can put fakes in their place.
struct SessionServices {
    std::unique_ptr<Recorder> recorder;
    NowPlayingSource nowPlaying;
    std::unique_ptr<PreviewPlayer> player;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Notifier> notifier; // none: nothing is ever notified
    // The desktop's key for the recording, shown in the settings; by default one the desktop never binds.
    std::unique_ptr<GlobalShortcut> shortcut = std::make_unique<GlobalShortcut>();
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    DiskSpace::FreeSpace freeSpace = &DiskSpace::available;
};

// What the command line settled for this process, told by the application rather than read here, so the
// session never reaches up into the program's entry.
struct SessionLaunch {
    bool storesSettings = true;           // a screenshot run must never change what the user saved
    bool languageFromCommandLine = false; // "--lang" wins over the language chosen in the window
    // Where takes are recorded; empty: the work folder. A recording beside the window keeps its take in a
    // folder of its own, where the window's tidy never looks and which it removes when it ends.
    std::filesystem::path takeFolder{};
    // How long a take may be silent before it stops by itself; none: the window's time.
    std::optional<double> stopAfterSilence{};
};
