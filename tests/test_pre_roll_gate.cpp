/*
 * Feeds a PreRollGate interleaved stereo buffers and checks what it hands to a flush callback once
 * a loud one arrives. Quiet frames go in numbered, the callback appends what comes out, and a
 * comparison with the same numbering shows which frames were kept and in what order. The peak is a
 * separate argument of feed, so it is that argument, not the samples, that makes a buffer quiet or
 * loud here. Every test builds its own Gate, so no state passes from one to the next.
 */
#include "capture/pre_roll_gate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Quiet frame number k (from 1) carries k in its left and -k in its right sample, so that every flushed
// frame says where it came from.
std::vector<float> numberedFrames(int64_t first, int64_t count) {
    std::vector<float> samples;
    for (int64_t k = first; k < first + count; ++k) {
        samples.push_back(static_cast<float>(k) * 1e-7f);
        samples.push_back(static_cast<float>(-k) * 1e-7f);
    }
    return samples;
}

struct Gate {
    explicit Gate(int64_t capacity)
        : storage(static_cast<size_t>(2 * capacity)), gate{capacity, storage.data()} {}
    // Must stay declared above gate: members are initialised in this order, and gate takes
    // storage.data(). A frame needs two floats, hence twice the capacity.
    std::vector<float> storage;
    PreRollGate gate;
};

struct Written {
    std::vector<float> samples;
    int flushCalls = 0;
};

// In each row flushedFrames is the smaller of quietFrames and the capacity of 1000.
struct GateRow {
    int64_t quietFrames;
    int64_t bufferFrames;
    int64_t flushedFrames;
};

class PreRollGateTable : public testing::TestWithParam<GateRow> {};

TEST_P(PreRollGateTable, flushesTheMostRecentQuietFramesInOrderThenTheLoudBuffer) {
    const GateRow row = GetParam();
    Gate g(1000);
    Written written;
    const auto flush = [&](const float* frames, int64_t count) {
        ++written.flushCalls;
        written.samples.insert(written.samples.end(), frames, frames + 2 * count);
    };
    for (int64_t done = 0; done < row.quietFrames; done += row.bufferFrames) {
        // The last buffer may be short: 5001 frames in buffers of 333 make 15 full ones and one of
        // 6.
        const int64_t n = std::min(row.bufferFrames, row.quietFrames - done);
        const auto quiet = numberedFrames(done + 1, n);
        ASSERT_FALSE(g.gate.feed(quiet.data(), n, 0.0005f, flush));
    }
    EXPECT_EQ(written.flushCalls, 0);
    const std::vector<float> loud(2 * 256, 0.5f);
    EXPECT_TRUE(g.gate.feed(loud.data(), 256, 0.5f, flush));

    // Two calls are allowed because the kept frames may wrap round the end of the storage and come
    // out as two stretches.
    EXPECT_LE(written.flushCalls, 2);
    // For 5001 quiet frames this expects numbers 4002 to 5001. The loud buffer must not be among
    // them: a true result leaves it to the caller.
    EXPECT_EQ(written.samples, numberedFrames(row.quietFrames - row.flushedFrames + 1, row.flushedFrames));
    EXPECT_TRUE(g.gate.open);
    EXPECT_EQ(g.gate.pos, 0);
    EXPECT_EQ(g.gate.fill, 0);
}

INSTANTIATE_TEST_SUITE_P(Capacity1000, PreRollGateTable,
                         testing::Values(GateRow{0, 256, 0}, GateRow{300, 256, 300}, GateRow{1000, 256, 1000},
                                         GateRow{5000, 256, 1000}, GateRow{5001, 333, 1000},
                                         GateRow{48000, 512, 1000}, GateRow{2500, 2500, 1000},
                                         GateRow{999, 1, 999}));

TEST(PreRollGate, anOpenGatePassesEveryBufferWithoutFlushing) {
    Gate g(1000);
    g.gate.open = true;
    const std::vector<float> silent(64, 0.0f);
    int flushCalls = 0;
    EXPECT_TRUE(g.gate.feed(silent.data(), 32, 0.0f, [&](const float*, int64_t) { ++flushCalls; }));
    EXPECT_EQ(flushCalls, 0);
}

TEST(PreRollGate, aLoudBufferOnAnEmptyGateOpensItWithoutFlushing) {
    Gate g(1000);
    const std::vector<float> loud(64, 0.5f);
    int flushCalls = 0;
    EXPECT_TRUE(g.gate.feed(loud.data(), 32, 0.5f, [&](const float*, int64_t) { ++flushCalls; }));
    EXPECT_EQ(flushCalls, 0);
    EXPECT_TRUE(g.gate.open);
}

TEST(PreRollGate, anEmptyQuietBufferChangesNothing) {
    Gate g(1000);
    const auto quiet = numberedFrames(1, 10);
    g.gate.feed(quiet.data(), 10, 0.0f, [](const float*, int64_t) {});
    const PreRollGate before = g.gate;
    EXPECT_FALSE(g.gate.feed(nullptr, 0, 0.0f, [](const float*, int64_t) {}));
    EXPECT_EQ(g.gate.pos, before.pos);
    EXPECT_EQ(g.gate.fill, before.fill);
    EXPECT_FALSE(g.gate.open);
}

TEST(PreRollGate, aPeakOfExactlyTheThresholdIsQuietAndJustAboveIsLoud) {
    Gate g(1000);
    const std::vector<float> samples(64, loudThreshold);
    EXPECT_FALSE(g.gate.feed(samples.data(), 32, loudThreshold, [](const float*, int64_t) {}));
    EXPECT_FALSE(g.gate.open);
    // nextafter gives the smallest float above the threshold, so the pair of calls pins the
    // comparison as strictly greater.
    EXPECT_TRUE(
        g.gate.feed(samples.data(), 32, std::nextafter(loudThreshold, 1.0f), [](const float*, int64_t) {}));
    EXPECT_TRUE(g.gate.open);
}

TEST(PreRollGate, aGateOfOneFrameKeepsTheLastQuietFrame) {
    Gate g(1);
    // One buffer seven times the capacity: only frame 7 may survive.
    const auto quiet = numberedFrames(1, 7);
    g.gate.feed(quiet.data(), 7, 0.0f, [](const float*, int64_t) {});
    std::vector<float> flushed;
    const std::vector<float> loud(2, 0.5f);
    g.gate.feed(loud.data(), 1, 0.5f,
                [&](const float* f, int64_t n) { flushed.insert(flushed.end(), f, f + 2 * n); });
    EXPECT_EQ(flushed, numberedFrames(7, 1));
}

} // namespace
