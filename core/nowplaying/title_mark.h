#pragma once

#include "audio/cover_art.h"

#include <cstdint>
#include <string>

// A now-playing title seen at a frame of the take.
struct TitleMark {
    int64_t frame = 0;
    std::string title;   // never empty in a mark
    std::string artist;  // empty when unknown
    double duration = 0; // seconds the player reports; 0 when unknown
    std::string album{}; // empty when unknown
    // The artwork the player showed with the title, read when the player named it: players delete the file
    // or reuse its name for the next title long before the export. None when none.
    SharedCoverArt cover{};
    bool operator==(const TitleMark&) const = default;
};
