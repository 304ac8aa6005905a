#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// What the capture engine needs from the sound server, so that its own logic (which streams, the gate,
// the callback, the errors) stays apart from PipeWire and can be driven by a fake in tests.

// A stream that plays into the graph, with the identity by which browsers are recognised, the id of the
// process behind it (0 when unknown), and what the application says of itself (empty when it says nothing).
struct AudioProcess {
    uint32_t id = 0;
    std::string appId; // the Flatpak app id, else application.id, the binary or the application name
    int64_t pid = 0;
    std::string name = {};   // application.name
    std::string binary = {}; // application.process.binary, a file name or a path

    bool operator==(const AudioProcess&) const = default;
};

// One block of float samples handed to the capture callback: `channels` interleaved samples per frame.
struct InputBuffer {
    const float* data = nullptr;
    uint32_t bytes = 0;
    uint32_t channels = 0;
};

// The format the capture stream negotiated.
struct CaptureFormat {
    double sampleRate = 0; // 0 when the server gave none
    int channels = 0;
    bool nonInterleaved = false;
};

// Receives the capture stream's buffers, and hears when the capture cannot go on.
class CaptureInput {
  public:
    // Real-time: must not allocate, lock, wait or make a system call.
    virtual void process(std::span<const InputBuffer> buffers) noexcept = 0;
    // Real-time, just before the `process` call whose buffers follow the gap: the graph's clock moved on
    // by `frames` frames (at the capture's rate) that never reached the input, because this process was
    // stopped or too late for its cycles.
    virtual void lost(int64_t frames) noexcept = 0;
    // The server went away (-EPIPE), stopped answering (-ETIMEDOUT: no cycle for seconds while the stream
    // runs) or the capture stream failed; no buffers come any more. Called on the server's own thread, at
    // most once per capture stream.
    virtual void fail(int32_t status) noexcept = 0;

  protected:
    ~CaptureInput() = default;
};

// Every int result is 0 or a negative errno value.
class AudioServer {
  public:
    virtual ~AudioServer() = default;

    // Connects when not yet connected.
    virtual int connect() = 0;
    // Whether the server has a default sink that exists.
    virtual bool hasDefaultSink() = 0;
    // The output streams now in the graph, in the server's order.
    virtual std::vector<AudioProcess> outputStreams() = 0;

    // Creates the capture stream, still inactive, and reads the format it negotiated.
    virtual int openCapture(CaptureInput& input, CaptureFormat& format) = 0;
    // Links an output stream into the capture stream and waits until the links exist.
    virtual int link(uint32_t streamId) = 0;
    // From now on, output streams that appear are linked when `wanted` says so (it is called on the
    // server's own thread); streams that leave take their links with them.
    virtual void watch(std::function<bool(const AudioProcess&)> wanted) = 0;
    // Lets buffers flow to the input.
    virtual int startCapture() = 0;
    // Stops watching, removes the links and the capture stream. The input is not called after it returns.
    // Never waits for the server.
    virtual void closeCapture() = 0;
};
