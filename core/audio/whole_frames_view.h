#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A WAV, RF64 or CAF file as its decoder should see it: the file up to the last whole frame it holds,
// with the sizes in its header rewritten to count exactly those frames. Files are cut short (a crash
// while writing, a full disk, a copy that stopped), written by streaming writers that never went back to
// fill in their sizes (0, 0xFFFFFFFF, -1, almost 2 GB), or by our own take writer, whose header lags the
// samples by up to a second; the view makes each a whole file, whoever wrote it.
struct WholeFramesView {
    struct Patch {
        int64_t at;                         // offset in the file
        std::array<unsigned char, 8> bytes; // what reads there instead
        int size;
    };

    int64_t length = 0; // where the view ends: after the last whole frame
    std::vector<Patch> patches;

    // Reads the view's bytes [at, at + count) of the file behind the descriptor into `bytes`; returns how
    // many arrived.
    size_t read(int descriptor, int64_t at, void* bytes, size_t count) const;
};

// The view of the file behind the descriptor, `fileLength` bytes long; nothing when it is no RIFF (WAV,
// RF64) or CAF file of frames of one size, or ends before its first sample.
std::optional<WholeFramesView> wholeFramesView(int descriptor, int64_t fileLength);
