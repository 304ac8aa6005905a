#pragma once

#include "capture/audio_server.h"

#include <memory>

struct PipeWireGraph;

// The capture engine's audio server on PipeWire: the registry's output streams and their identities, a
// capture stream of our own, and links from the chosen streams into it. PipeWire's state stays in the
// .cpp; the rest of the program never includes pipewire.h.
class PipeWireAudioServer final : public AudioServer {
  public:
    PipeWireAudioServer();
    ~PipeWireAudioServer() override;

    int connect() override;
    bool hasDefaultSink() override;
    std::vector<AudioProcess> outputStreams() override;
    int openCapture(CaptureInput& input, CaptureFormat& format) override;
    int link(uint32_t streamId) override;
    void watch(std::function<bool(const AudioProcess&)> wanted) override;
    int startCapture() override;
    void closeCapture() override;

  private:
    std::unique_ptr<PipeWireGraph> d_;
};
