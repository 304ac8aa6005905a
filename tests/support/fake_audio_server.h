#pragma once

#include "capture/audio_server.h"

#include <algorithm>
#include <memory>

// An audio server in memory, for the capture engine's own logic. The test keeps the state, the engine owns
// the server; the test plays the graph's part: it sets failures, lists streams, delivers buffers to the
// capture input and makes streams appear.
struct FakeGraph {
    int connectStatus = 0;
    bool defaultSink = true;
    std::vector<AudioProcess> streams;
    CaptureFormat format{48000, 2, false};
    int openStatus = 0;
    int linkStatus = 0;
    int startStatus = 0;

    CaptureInput* input = nullptr; // set while the capture stream exists
    bool running = false;
    std::vector<uint32_t> linked;
    std::function<bool(const AudioProcess&)> wanted;

    // The graph's real-time side: one cycle of the capture stream.
    void deliver(std::span<const InputBuffer> buffers) {
        if (input && running) input->process(buffers);
    }
    // The graph's clock moved on by `frames` that the capture stream missed, before the next cycle.
    void lose(int64_t frames) {
        if (input && running) input->lost(frames);
    }
    // The server goes away, or the capture stream fails.
    void fail(int32_t status) {
        if (input) input->fail(status);
    }
    // A stream begins to play.
    void appear(const AudioProcess& stream) {
        streams.push_back(stream);
        if (wanted && wanted(stream)) linked.push_back(stream.id);
    }
};

class FakeAudioServer final : public AudioServer {
  public:
    explicit FakeAudioServer(std::shared_ptr<FakeGraph> graph) : g_(std::move(graph)) {}

    int connect() override { return g_->connectStatus; }
    bool hasDefaultSink() override { return g_->defaultSink; }
    std::vector<AudioProcess> outputStreams() override { return g_->streams; }
    int openCapture(CaptureInput& input, CaptureFormat& format) override {
        if (g_->openStatus != 0) return g_->openStatus;
        g_->input = &input;
        format = g_->format;
        return 0;
    }
    int link(uint32_t streamId) override {
        if (g_->linkStatus != 0) return g_->linkStatus;
        g_->linked.push_back(streamId);
        return 0;
    }
    void watch(std::function<bool(const AudioProcess&)> wanted) override { g_->wanted = std::move(wanted); }
    int startCapture() override {
        if (g_->startStatus != 0) return g_->startStatus;
        g_->running = true;
        return 0;
    }
    void closeCapture() override {
        g_->input = nullptr;
        g_->running = false;
        g_->wanted = nullptr;
        g_->linked.clear();
    }

  private:
    std::shared_ptr<FakeGraph> g_;
};
