#pragma once

// Whether the window could reach a display: a Wayland socket, an X server, or a platform chosen by the
// environment (QT_QPA_PLATFORM, e.g. offscreen). Qt aborts without one; we say so in one line instead.
bool displayAvailable();
