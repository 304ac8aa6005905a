#pragma once

#include "session/session_services.h"

// The real services: the capture engine on PipeWire, the MPRIS players, a PipeWire playback stream, the
// desktop's D-Bus services and its notifications.
SessionServices desktopServices();
