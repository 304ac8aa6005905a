#pragma once

#include "capture/application_rule.h"
#include "capture/audio_server.h"
#include "capture/capture_shared.h"
#include "capture/capture_source.h"
#include "capture/dropout.h"
#include "capture/pre_roll_gate.h"
#include "capture/take_writer.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Records what the computer plays into a take file: links the chosen output streams into a capture
// stream of its own, passes every buffer through the pre-roll gate and hands it to the take writer.
// start, teardown and the queries run on the main thread; the input callback on the server's real-time
// thread, where it touches only the scratch buffer, the gate, `shared` and the writer's ring. A take that
// breaks (server lost, stream failed, disk full) says so in `shared().failure` and keeps what it holds.
class CaptureEngine final : private CaptureInput {
  public:
    // A stream belongs to a browser when its identity starts with one of these (case matters). Shared
    // with the now-playing filter.
    static const std::array<std::string_view, 25> browserPrefixes;
    // Frames the callback takes from one cycle; more are dropped.
    static constexpr int64_t scratchFrames = 32768;

    // `takeRingFrames`: the take writer's ring, the frames that may wait for the disk.
    explicit CaptureEngine(std::unique_ptr<AudioServer> server,
                           int64_t takeRingFrames = TakeWriter::defaultRingFrames);
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Starts a take into `to` (replaced if it exists). With `onlyAppIdPrefix`, that prefix is the only
    // one that counts as a browser. With `waitForSound`, nothing is written before the first loud buffer,
    // which then follows the last half second of quiet. `application` is the one taken by the source
    // `application`; it need not play yet. Throws CaptureError and is then idle.
    void start(CaptureSource source, const std::filesystem::path& to,
               const std::optional<std::string>& onlyAppIdPrefix, bool waitForSound,
               const ApplicationRule& application = {});
    // Stops the capture and completes the take file. Safe at any time, also twice.
    void teardown();

    // The output streams of the graph with their identities.
    std::vector<AudioProcess> audioProcesses();
    // Ids of the streams whose identity matches the current prefix list.
    std::vector<uint32_t> matching();
    // Ids of this process's own output streams.
    std::vector<uint32_t> ownStreams();

    CaptureShared& shared() { return shared_; }
    double sampleRate() const { return sampleRate_; }
    const std::optional<std::filesystem::path>& takePath() const { return takePath_; }
    bool running() const { return writer_ != nullptr; }
    // Where the last take lost frames and holds silence instead, once teardown() has completed it.
    const std::vector<Dropout>& dropouts() const { return dropouts_; }

  private:
    void process(std::span<const InputBuffer> buffers) noexcept override; // real-time
    void lost(int64_t frames) noexcept override;                          // real-time
    bool keepTimeline(int64_t frames) noexcept;                           // real-time
    void fail(int32_t status) noexcept override;                          // PipeWire loop
    void takeFileFailed(int32_t status) noexcept;                         // real-time, or main when stopped
    bool wanted(const AudioProcess& stream) const;                        // PipeWire loop
    bool matchesPrefix(const std::string& appId) const;
    void watchProcesses();

    std::unique_ptr<AudioServer> server_;
    CaptureShared shared_;
    double sampleRate_ = 48000;
    std::optional<std::filesystem::path> takePath_;
    CaptureSource source_ = CaptureSource::browsers;
    std::optional<std::string> extraPrefix_;
    ApplicationRule application_;
    bool captureOpen_ = false;
    int64_t takeRingFrames_;
    std::unique_ptr<TakeWriter> writer_;
    std::vector<Dropout> dropouts_;

    // State of the real-time callback, fixed for a take before buffers flow.
    std::unique_ptr<float[]> scratch_;
    std::unique_ptr<float[]> ring_;
    PreRollGate gate_{1, nullptr};
    int channels_ = 2;
    bool nonInterleaved_ = false;
};
