#pragma once

#include <cstdint>
#include <string>

// A now-playing title seen at a frame of the take.
struct TitleMark {
    int64_t frame = 0;
    std::string title;   // never empty in a mark
    std::string artist;  // empty when unknown
    double duration = 0; // seconds the player reports; 0 when unknown
    bool operator==(const TitleMark&) const = default;
};
