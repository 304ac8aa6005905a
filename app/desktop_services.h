#pragma once

#include "session/session_services.h"

// The real services: the capture engine on PipeWire, the MPRIS players, a PipeWire playback stream and
// the desktop's D-Bus services.
SessionServices desktopServices();
