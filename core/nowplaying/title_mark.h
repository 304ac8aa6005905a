#pragma once

#include <cstdint>
#include <string>

// A now-playing title seen at a frame of the take.
struct TitleMark {
    int64_t frame = 0;
    std::string title;   // never empty in a mark
    std::string artist;  // empty when unknown
    double duration = 0; // seconds the player reports; 0 when unknown
    std::string album{}; // empty when unknown; not kept in a marks file
    std::string cover{}; // the player's artwork file, unchecked; empty when none; not kept in a marks file
    bool operator==(const TitleMark&) const = default;
};
