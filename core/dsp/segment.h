#pragma once

#include <cstdint>

namespace DSP {

// A piece of a take: frames [start, end).
struct Segment {
    int64_t start = 0;
    int64_t end = 0;
    bool operator==(const Segment&) const = default;
};

} // namespace DSP
