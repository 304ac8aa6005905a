#include "app/core_application.h"
#include "app/service_modes.h"
#include "app/shortest_decimal.h"
#include "platform/mpris_now_playing.h"

#include <cstdio>

int runNowPlayingMode() {
    // The session bus connection wants an application object.
    const auto application = makeCoreApplication();
    const auto info = MprisNowPlaying::read();
    if (!info) {
        std::printf("NOWPLAYING none\n");
        return 1;
    }
    std::printf("NOWPLAYING title=%s | artist=%s | duration=%s | client=%s | playing=%s\n",
                info->title.c_str(), info->artist.c_str(), shortestDecimal(info->duration).c_str(),
                info->client.c_str(), info->playing ? "true" : "false");
    // What the player tells beyond the documented line, on a line of its own that scripts reading the first
    // one never see.
    std::printf("NOWPLAYING album=%s | track=%d | cover=%s\n", info->album.c_str(), info->trackNumber,
                info->cover.c_str());
    return 0;
}
