/*
 * Plays a generated stereo float signal into the PipeWire graph: a sine, or a ramp computed from
 * the graph's clock. Both ways of building a player fill in the state before start() connects the
 * stream, because the callbacks read those plain fields without a lock. After that, io_changed
 * publishes the clock area, process fills buffers from it and counts cycles, and waitUntilPlaying
 * polls that count.
 */
#include "support/tone_player.h"

#include "platform/pipewire_stereo_format.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <pipewire/pipewire.h>
#include <spa/node/io.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct TonePlayerState {
    bool clockRamp = false;
    double step = 0; // radians per frame
    float amplitude = 0;
    double phase = 0;
    // Points into memory that PipeWire owns; null while no clock area is announced.
    std::atomic<const spa_io_position*> position{nullptr};
    std::atomic<int64_t> cycles{0};
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
};

namespace {
constexpr int sampleRate = 48000;
constexpr float rampLow = 0.1f, rampSpan = 0.8f;

float clockRampLevel(uint64_t clockFrame) {
    // The modulo comes first, in integers, so the cast to float is exact. Frame 786432 leaves
    // 262144, half the period, and gives 0.5. Levels stay at 0.1 or above, which tells the ramp
    // from silence.
    return rampLow + rampSpan * static_cast<float>(clockFrame % clockRampPeriod) / clockRampPeriod;
}

// Real-time.
void onProcess(void* userData) {
    auto* s = static_cast<TonePlayerState*>(userData);
    pw_buffer* buffer = pw_stream_dequeue_buffer(s->stream);
    if (!buffer) return;
    spa_data& data = buffer->buffer->datas[0];
    auto* samples = static_cast<float*>(data.data);
    uint32_t frames = data.maxsize / (2 * sizeof(float));
    // A request of 0 states no wish, so the whole buffer is filled; a larger one is capped at what
    // the buffer holds.
    if (buffer->requested) frames = std::min<uint32_t>(frames, static_cast<uint32_t>(buffer->requested));
    const spa_io_position* position = s->position.load(std::memory_order_acquire);
    const uint64_t clockFrame = position ? position->clock.position : 0;
    for (uint32_t i = 0; i < frames; ++i) {
        if (s->clockRamp) {
            samples[2 * i] = samples[2 * i + 1] = clockRampLevel(clockFrame + i);
            continue;
        }
        samples[2 * i] = samples[2 * i + 1] = s->amplitude * static_cast<float>(std::sin(s->phase));
        // The phase carries over between cycles, so the sine has no jumps at buffer borders;
        // wrapping keeps it small and precise.
        s->phase = std::fmod(s->phase + s->step, 2 * std::numbers::pi);
    }
    data.chunk->offset = 0;
    data.chunk->stride = 2 * sizeof(float);
    data.chunk->size = frames * 2 * sizeof(float);
    pw_stream_queue_buffer(s->stream, buffer);
    s->cycles.fetch_add(1);
}

// PipeWire loop.
void onIoChanged(void* userData, uint32_t id, void* area, uint32_t size) {
    if (id != SPA_IO_Position) return;
    // A withdrawn or too small area is stored as null, and onProcess then counts from frame 0.
    static_cast<TonePlayerState*>(userData)->position.store(
        area && size >= sizeof(spa_io_position) ? static_cast<const spa_io_position*>(area) : nullptr,
        std::memory_order_release);
}

const pw_stream_events streamEvents = {
    .version = PW_VERSION_STREAM_EVENTS,
    .io_changed = onIoChanged,
    .process = onProcess,
};
} // namespace

int64_t clockRampFrame(float level) {
    // Inverts clockRampLevel: 0.5 gives 262144, while silence gives -65536, outside the ramp's
    // range.
    return std::lround((level - rampLow) / rampSpan * clockRampPeriod);
}

TonePlayer::TonePlayer() : s_(std::make_unique<TonePlayerState>()) {}

TonePlayer::TonePlayer(double frequency, float amplitude) : TonePlayer() {
    s_->step = 2 * std::numbers::pi * frequency / sampleRate;
    s_->amplitude = amplitude;
    start();
}

std::unique_ptr<TonePlayer> TonePlayer::clockRamp() {
    std::unique_ptr<TonePlayer> player(new TonePlayer());
    player->s_->clockRamp = true;
    player->start();
    return player;
}

void TonePlayer::start() {
    pw_init(nullptr, nullptr);
    s_->loop = pw_thread_loop_new("tone-player", nullptr);
    s_->stream = pw_stream_new_simple(pw_thread_loop_get_loop(s_->loop), "tone player",
                                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                        "Playback", PW_KEY_MEDIA_ROLE, "Music", nullptr),
                                      &streamEvents, s_.get());
    PipeWireStereoFormat format(sampleRate);
    // The loop's thread does not run yet, so no lock is needed here. MAP_BUFFERS gives onProcess
    // its sample pointer, and RT_PROCESS runs it off the loop's thread, hence the atomics.
    pw_stream_connect(s_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                   PW_STREAM_FLAG_RT_PROCESS),
                      format.params(), 1);
    pw_thread_loop_start(s_->loop);
}

TonePlayer::~TonePlayer() {
    // Stopping first ends the loop's callbacks before the stream goes; the stream needs the loop,
    // so the loop goes last.
    pw_thread_loop_stop(s_->loop);
    pw_stream_destroy(s_->stream);
    pw_thread_loop_destroy(s_->loop);
}

bool TonePlayer::waitUntilPlaying() {
    // At most 500 pauses of 10 ms, about 5 s.
    for (int i = 0; i < 500 && s_->cycles.load() < 5; ++i) {
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return s_->cycles.load() >= 5;
}
