#pragma once

#include "nowplaying/now_playing_info.h"

#include <optional>

// The now-playing query on Linux: the MPRIS media players on the D-Bus session bus.
namespace MprisNowPlaying {

// The first player that plays, else the first at all. Nothing when there is none, it has no title, or
// none answers within 2 s. Keeps no state; callable from any thread once a Qt application object
// exists. A NowPlayingSource for the watcher.
std::optional<NowPlayingInfo> read();

} // namespace MprisNowPlaying
