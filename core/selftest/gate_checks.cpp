/*
 * Feeds PreRollGate numbered quiet stereo frames and then a loud buffer, and compares what a
 * capture would write with the newest quiet frames followed by the sound. runGate plays one case
 * on a fresh gate and returns the interleaved output; checkGate derives the expected length and
 * samples, and reports each case through check.
 */
#include "capture/pre_roll_gate.h"
#include "selftest/checks.h"
#include "selftest/self_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace SelfTest {

namespace {

constexpr int64_t gateCapacity = 1000;

// The amplitude carries the frame number, so a lost, repeated or reordered frame shows up as a
// wrong value. Numbering starts at 1, and frame 48000 still reaches only 0.000048.
float quietSample(int64_t k) {
    return static_cast<float>(static_cast<double>(k) * 1e-9);
}

// Feeds `quietFrames` quiet frames in buffers of `chunk` frames, then one loud buffer, then the same
// buffer marked silent. Returns what a capture would write: the flushed pre-roll, the loud buffer, and a
// NaN frame if the open gate refused the silent one.
std::vector<float> runGate(int64_t quietFrames, int64_t chunk) {
    std::vector<float> ring(2 * gateCapacity);
    PreRollGate gate{.capacity = gateCapacity, .ring = ring.data()};
    std::vector<float> written;
    const auto flush = [&](const float* frames, int64_t count) {
        written.insert(written.end(), frames, frames + 2 * count);
    };

    std::vector<float> buffer;
    // The last buffer may be short: 300 frames in 256s arrive as 256 and 44.
    for (int64_t first = 1; first <= quietFrames; first += chunk) {
        const int64_t count = std::min(chunk, quietFrames - first + 1);
        buffer.clear();
        float peak = 0;
        for (int64_t k = first; k < first + count; ++k) {
            buffer.push_back(quietSample(k));
            buffer.push_back(-quietSample(k));
            peak = std::max(peak, quietSample(k));
        }
        if (gate.feed(buffer.data(), count, peak, flush))
            written.insert(written.end(), buffer.begin(), buffer.end());
    }

    std::vector<float> loud;
    for (int64_t i = 0; i < chunk; ++i) loud.insert(loud.end(), {0.5f, 0.25f});
    if (gate.feed(loud.data(), chunk, 0.5f, flush)) written.insert(written.end(), loud.begin(), loud.end());
    // The NaN frame fails the case twice, by the frame count and by the isnan scan.
    if (!gate.feed(loud.data(), chunk, 0.0f, flush))
        written.insert(written.end(), 2, std::numeric_limits<float>::quiet_NaN());
    return written;
}

} // namespace

void checkGate() {
    // Covers no quiet at all, less than the capacity, exactly the capacity, and several times over
    // it.
    const struct {
        int64_t quiet;
        int64_t chunk;
    } cases[] = {{0, 256}, {300, 256}, {1000, 256}, {5000, 256}, {5001, 333}, {48000, 512}};
    for (const auto& c : cases) {
        const int64_t kept = std::min(c.quiet, gateCapacity);
        const std::vector<float> out = runGate(c.quiet, c.chunk);
        const auto frames = static_cast<int64_t>(out.size() / 2);
        bool ok = frames == kept + c.chunk &&
                  std::none_of(out.begin(), out.end(), [](float x) { return std::isnan(x); });
        for (int64_t i = 0; ok && i < kept; ++i) {
            // With 5000 quiet frames and 1000 kept, i = 0 expects frame 4001 and i = 999 frame
            // 5000.
            const int64_t k = c.quiet - kept + 1 + i;
            ok = out[static_cast<size_t>(2 * i)] == quietSample(k) &&
                 out[static_cast<size_t>(2 * i + 1)] == -quietSample(k);
        }
        // The frame count tested first keeps these indices in range, since ok short-circuits.
        ok = ok && out[static_cast<size_t>(2 * kept)] == 0.5f &&
             out[static_cast<size_t>(2 * kept + 1)] == 0.25f;
        check(
            formatted(
                "gate: %lld quiet frames in %lld-frame buffers -> %lld of pre-roll, in order, then the sound",
                static_cast<long long>(c.quiet), static_cast<long long>(c.chunk),
                static_cast<long long>(kept)),
            ok, std::to_string(frames));
    }

    std::vector<float> ring(2 * gateCapacity);
    PreRollGate open{.capacity = gateCapacity, .ring = ring.data(), .open = true};
    const std::vector<float> silence(64);
    check("gate: already open passes silence straight through",
          open.feed(silence.data(), 32, 0.0f, [](const float*, int64_t) {}));
}

} // namespace SelfTest
