#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `count` bytes at offset `at` of the file behind the descriptor, without moving its offset,
// across interrupted and short reads; returns how many arrived (fewer only at the end of the file or on
// an error).
size_t readAt(int descriptor, int64_t at, void* bytes, size_t count);
