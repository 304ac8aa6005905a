#pragma once

#include <string>

// What the desktop reports as now playing.
struct NowPlayingInfo {
    std::string title;   // trimmed; never empty
    std::string artist;  // trimmed; empty when unknown
    double duration = 0; // seconds; 0 when the player gives none or no number
    std::string client;  // the application that plays it; possibly empty
    bool playing = false;
    std::string album{}; // trimmed; empty when unknown
    int trackNumber = 0; // on its album; 0 when the player gives none
    std::string cover{}; // a local file the player names as the artwork; empty when none or not local
    bool operator==(const NowPlayingInfo&) const = default;
};
