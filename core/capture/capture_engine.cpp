#include "capture/capture_engine.h"

#include "capture/capture_error.h"
#include "capture/take_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

// Browsers by the names they play under on Linux: Flatpak app ids, application ids and binaries.
const std::array<std::string_view, 25> CaptureEngine::browserPrefixes{"com.google.Chrome",
                                                                      "org.mozilla.firefox",
                                                                      "com.brave.Browser",
                                                                      "com.vivaldi.Vivaldi",
                                                                      "org.chromium.Chromium",
                                                                      "firefox",
                                                                      "librewolf",
                                                                      "floorp",
                                                                      "zen",
                                                                      "chromium",
                                                                      "chrome",
                                                                      "google-chrome",
                                                                      "brave",
                                                                      "vivaldi",
                                                                      "opera",
                                                                      "msedge",
                                                                      "microsoft-edge",
                                                                      "epiphany",
                                                                      "WebKitWebProcess",
                                                                      "org.gnome.Epiphany",
                                                                      "com.microsoft.Edge",
                                                                      "com.opera.Opera",
                                                                      "app.zen_browser.zen",
                                                                      "io.gitlab.librewolf-community",
                                                                      "one.ablaze.floorp"};

CaptureEngine::CaptureEngine(std::unique_ptr<AudioServer> server, int64_t takeRingFrames)
    : server_(std::move(server)), takeRingFrames_(takeRingFrames),
      scratch_(std::make_unique<float[]>(2 * scratchFrames)) {}

CaptureEngine::~CaptureEngine() {
    teardown();
}

void CaptureEngine::start(CaptureSource source, const std::filesystem::path& to,
                          const std::optional<std::string>& onlyAppIdPrefix, bool waitForSound,
                          const ApplicationRule& application) {
    teardown();
    source_ = source;
    extraPrefix_ = onlyAppIdPrefix;
    application_ = application;
    shared_.reset();
    dropouts_.clear();

    try {
        if (const int status = server_->connect(); status != 0) throw CaptureError::stream(status);
        if (!server_->hasDefaultSink()) throw CaptureError::noOutputDevice();

        std::vector<uint32_t> streams;
        for (const AudioProcess& stream : audioProcesses())
            if (wanted(stream)) streams.push_back(stream.id);
        if (source == CaptureSource::browsers && streams.empty()) throw CaptureError::noBrowser();

        CaptureFormat format;
        captureOpen_ = true;
        if (const int status = server_->openCapture(*this, format); status != 0)
            throw CaptureError::stream(status);
        sampleRate_ = format.sampleRate > 0 ? format.sampleRate : 48000;
        channels_ = std::max(format.channels, 1);
        nonInterleaved_ = format.nonInterleaved;

        for (const uint32_t stream : streams)
            if (const int status = server_->link(stream); status != 0) throw CaptureError::link(status);

        writer_ = std::make_unique<TakeWriter>(to, sampleRate_, takeRingFrames_);
        takePath_ = to;

        const auto capacity = std::max<int64_t>(1, static_cast<int64_t>(0.5 * sampleRate_));
        ring_ = std::make_unique<float[]>(static_cast<size_t>(2 * capacity));
        gate_ = PreRollGate{capacity, ring_.get(), 0, 0, !waitForSound};
        shared_.gated.store(waitForSound, std::memory_order_relaxed);

        watchProcesses();
        if (const int status = server_->startCapture(); status != 0) throw CaptureError::io(status);
    } catch (...) {
        teardown();
        throw;
    }
}

void CaptureEngine::teardown() {
    // The stream goes first, so that the callback is no longer running when the file closes.
    if (captureOpen_) server_->closeCapture();
    captureOpen_ = false;
    if (!writer_) return;
    writer_->finish();
    // The last writes, after the callback stopped, may have failed too.
    if (const int32_t status = writer_->fileError(); status != 0) {
        shared_.writeError.store(status, std::memory_order_relaxed);
        takeFileFailed(status);
    }
    dropouts_ = writer_->dropouts();
    writer_.reset();
}

std::vector<AudioProcess> CaptureEngine::audioProcesses() {
    if (server_->connect() != 0) return {};
    return server_->outputStreams();
}

std::vector<uint32_t> CaptureEngine::matching() {
    std::vector<uint32_t> ids;
    for (const AudioProcess& stream : audioProcesses())
        if (matchesPrefix(stream.appId)) ids.push_back(stream.id);
    return ids;
}

std::vector<uint32_t> CaptureEngine::ownStreams() {
    std::vector<uint32_t> ids;
    for (const AudioProcess& stream : audioProcesses())
        if (stream.pid == ::getpid()) ids.push_back(stream.id);
    return ids;
}

bool CaptureEngine::matchesPrefix(const std::string& appId) const {
    if (extraPrefix_) return appId.starts_with(*extraPrefix_);
    return std::any_of(browserPrefixes.begin(), browserPrefixes.end(),
                       [&](std::string_view prefix) { return appId.starts_with(prefix); });
}

bool CaptureEngine::wanted(const AudioProcess& stream) const {
    switch (source_) {
    case CaptureSource::system:
        return stream.pid != ::getpid();
    case CaptureSource::browsers:
        return matchesPrefix(stream.appId);
    case CaptureSource::application:
        return matchesApplication(application_, stream, ::getpid());
    }
    return false;
}

// Streams that begin to play during a take join it without a restart; that holds for the whole system
// as much as for the browsers, since the graph, unlike a global tap, only carries what is linked.
void CaptureEngine::watchProcesses() {
    server_->watch([this](const AudioProcess& stream) { return wanted(stream); });
}

void CaptureEngine::process(std::span<const InputBuffer> buffers) noexcept {
    if (buffers.empty()) return;

    // Interleaved stereo into the scratch buffer, channel peaks folded into the copy.
    float* const scratch = scratch_.get();
    int64_t frames = 0;
    float peakL = 0, peakR = 0;
    const auto channelCount = static_cast<size_t>(channels_);
    if (nonInterleaved_ && channels_ >= 2 && buffers.size() >= channelCount) {
        const InputBuffer& left = buffers[buffers.size() - channelCount];
        const InputBuffer& right = buffers[buffers.size() - channelCount + 1];
        if (!left.data || !right.data) return;
        frames = std::min<int64_t>({left.bytes / 4, right.bytes / 4, scratchFrames});
        for (int64_t i = 0; i < frames; ++i) {
            const float l = left.data[i], r = right.data[i];
            scratch[2 * i] = l;
            scratch[2 * i + 1] = r;
            peakL = std::max(peakL, std::fabs(l));
            peakR = std::max(peakR, std::fabs(r));
        }
    } else {
        const InputBuffer& input = buffers.back();
        if (!input.data) return;
        const int64_t n = std::max<uint32_t>(input.channels, 1);
        const int64_t second = n >= 2 ? 1 : 0;
        frames = std::min<int64_t>((input.bytes / 4) / n, scratchFrames);
        for (int64_t i = 0; i < frames; ++i) {
            const float l = input.data[i * n], r = input.data[i * n + second];
            scratch[2 * i] = l;
            scratch[2 * i + 1] = r;
            peakL = std::max(peakL, std::fabs(l));
            peakR = std::max(peakR, std::fabs(r));
        }
    }
    if (frames == 0) return;
    const float peak = std::max(peakL, peakR);

    if (shared_.gated.load(std::memory_order_relaxed)) {
        const bool pass = gate_.feed(scratch, frames, peak, [this](const float* held, int64_t count) {
            if (writer_->write(held, count) == 0) shared_.frames.fetch_add(count, std::memory_order_relaxed);
        });
        if (!pass) return;
        shared_.gated.store(false, std::memory_order_relaxed);
    }

    // Frames count only when they are on their way to the file, so that the take's length never runs
    // ahead of what the file holds; the meters go on showing what arrives. Frames a full ring refuses
    // are lost like those of a missed cycle, and keep their place in the take the same way.
    const int status = writer_->write(scratch, frames);
    if (status != 0) shared_.writeError.store(status, std::memory_order_relaxed);
    if (status != 0 && status != -ENOBUFS) takeFileFailed(status);
    const bool counted = status == 0 || (status == -ENOBUFS && keepTimeline(frames));

    if (peakL > shared_.peakL.load(std::memory_order_relaxed))
        shared_.peakL.store(peakL, std::memory_order_relaxed);
    if (peakR > shared_.peakR.load(std::memory_order_relaxed))
        shared_.peakR.store(peakR, std::memory_order_relaxed);
    const int64_t n = shared_.frames.load(std::memory_order_relaxed) + (counted ? frames : 0);
    if (peak > loudThreshold) shared_.lastLoudFrame.store(n, std::memory_order_relaxed);
    shared_.frames.store(n, std::memory_order_relaxed);
}

// While the take waits for sound, nothing is written yet and a gap is no part of it.
void CaptureEngine::lost(int64_t frames) noexcept {
    if (!writer_ || frames <= 0 || shared_.gated.load(std::memory_order_relaxed)) return;
    if (keepTimeline(frames)) shared_.frames.fetch_add(frames, std::memory_order_relaxed);
}

// The lost frames become silence of their length in the take; false when even that cannot be written.
bool CaptureEngine::keepTimeline(int64_t frames) noexcept {
    if (writer_->skip(frames) != 0) return false;
    shared_.dropouts.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CaptureEngine::fail(int32_t status) noexcept {
    shared_.fail(status);
}

// The writer has stopped writing: the frame count becomes what the file holds.
void CaptureEngine::takeFileFailed(int32_t status) noexcept {
    shared_.fail(status);
    const int64_t inFile = writer_->framesInFile();
    shared_.frames.store(inFile, std::memory_order_relaxed);
    if (shared_.lastLoudFrame.load(std::memory_order_relaxed) > inFile)
        shared_.lastLoudFrame.store(inFile, std::memory_order_relaxed);
}
