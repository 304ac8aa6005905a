#pragma once

#include <cstdint>

// Frames the capture never received while the graph went on (the process was stopped or too slow for its
// cycles, or the take's ring was full). The take keeps its timeline: the span is written as silence of
// the graph's length, and this mark says where it lies in the take and how long it is.
struct Dropout {
    int64_t frame = 0;  // first silent frame of the take
    int64_t frames = 0; // silent frames written in place of the lost ones

    bool operator==(const Dropout&) const = default;
};
