#include "platform/pipewire_preview_player.h"

#include "audio/audio_file_reader.h"
#include "platform/pipewire_stereo_format.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <memory>
#include <pipewire/pipewire.h>
#include <thread>
#include <vector>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct PreviewStream {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // The whole file, stereo interleaved, filled by the loader while the first frames already play.
    // The loader and the playing stream meet through the two counts below rather than a DSP::FollowedCount:
    // the stream's real-time callback must never wait, and a loader that fails still leaves what it read
    // to be played, where a failed FollowedCount forgets how far it came.
    std::unique_ptr<float[]> frames;
    std::atomic<size_t> total{0};  // frames the file holds; lowered when reading it fails
    std::atomic<size_t> loaded{0}; // frames the loader has put in place
    std::atomic<bool> cancel{false};
    std::thread loader;
    size_t next = 0;       // next frame to play; PipeWire loop only
    bool draining = false; // PipeWire loop only
    uint64_t playback = 0; // changed on main only, under the loop's lock
    QObject* mainThread = nullptr;
    std::function<void()> finished; // main only
};

namespace {

// PipeWire loop. Copies frames into the buffer; after the last one, lets the graph play what it holds.
void onProcess(void* userData) {
    auto* s = static_cast<PreviewStream*>(userData);
    pw_buffer* buffer = pw_stream_dequeue_buffer(s->stream);
    if (!buffer) return;
    spa_data& data = buffer->buffer->datas[0];
    uint32_t room = data.maxsize / (2 * sizeof(float));
    if (buffer->requested) room = std::min<uint32_t>(room, static_cast<uint32_t>(buffer->requested));
    const size_t total = s->total.load(std::memory_order_acquire);
    const size_t loaded = s->loaded.load(std::memory_order_acquire);
    auto* out = static_cast<float*>(data.data);
    auto count = static_cast<uint32_t>(std::min<size_t>(room, loaded - s->next));
    if (count == 0 && s->next < total) {
        // The loader is behind: a cycle of silence rather than a stalled stream.
        count = room;
        std::fill_n(out, 2 * count, 0.0f);
    } else {
        std::copy_n(s->frames.get() + 2 * s->next, 2 * count, out);
        s->next += count;
    }
    data.chunk->offset = 0;
    data.chunk->stride = 2 * sizeof(float);
    data.chunk->size = count * 2 * sizeof(float);
    pw_stream_queue_buffer(s->stream, buffer);
    if (s->next == total && !s->draining) {
        s->draining = true;
        pw_stream_flush(s->stream, true);
    }
}

// PipeWire loop: the last frame has been played.
void onDrained(void* userData) {
    auto* s = static_cast<PreviewStream*>(userData);
    QMetaObject::invokeMethod(
        s->mainThread,
        [s, playback = s->playback] {
            // main: a playback stopped or replaced since has no end to report
            if (playback == s->playback && s->finished) std::exchange(s->finished, nullptr)();
        },
        Qt::QueuedConnection);
}

const pw_stream_events streamEvents = {
    .version = PW_VERSION_STREAM_EVENTS,
    .process = onProcess,
    .drained = onDrained,
};

constexpr int64_t chunkFrames = 48000;

// Reads frames [from, to) of the file into place as stereo (mono doubled, channels beyond two left out)
// and publishes each chunk. False when reading fails.
bool load(AudioFileReader& reader, PreviewStream& s, int64_t from, int64_t to) {
    const int channels = reader.channels();
    std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
    for (int64_t at = from; at < to && !s.cancel.load(std::memory_order_relaxed);) {
        const int64_t got = reader.read(chunk.data(), std::min(chunkFrames, to - at));
        if (got <= 0) return false;
        float* out = s.frames.get() + 2 * at;
        for (int64_t i = 0; i < got; ++i) {
            out[2 * i] = chunk[static_cast<size_t>(i * channels)];
            out[2 * i + 1] = chunk[static_cast<size_t>(i * channels + (channels > 1 ? 1 : 0))];
        }
        at += got;
        s.loaded.store(static_cast<size_t>(at), std::memory_order_release);
    }
    return true;
}

} // namespace

PipeWirePreviewPlayer::PipeWirePreviewPlayer() : s_(std::make_unique<PreviewStream>()) {
    pw_init(nullptr, nullptr);
    s_->mainThread = &mainThread_;
    s_->loop = pw_thread_loop_new("tidemark-preview", nullptr);
    if (s_->loop) pw_thread_loop_start(s_->loop);
}

PipeWirePreviewPlayer::~PipeWirePreviewPlayer() {
    stop();
    if (s_->loop) {
        pw_thread_loop_stop(s_->loop);
        pw_thread_loop_destroy(s_->loop);
    }
}

bool PipeWirePreviewPlayer::play(const std::filesystem::path& file, std::function<void()> finished) {
    stop();
    if (!s_->loop) return false;
    // The first second is read here; a loader reads the rest while it already plays, so the time to first
    // sound does not grow with the song.
    std::unique_ptr<AudioFileReader> reader;
    double sampleRate = 0;
    int64_t total = 0;
    try {
        reader = std::make_unique<AudioFileReader>(file);
        sampleRate = reader->sampleRate();
        total = reader->frames();
        if (total <= 0 || sampleRate <= 0) return false;
        s_->frames.reset(new float[static_cast<size_t>(2 * total)]);
        s_->total = static_cast<size_t>(total);
        s_->loaded = 0;
        s_->cancel = false;
        if (!load(*reader, *s_, 0, std::min(total, chunkFrames))) return false;
    } catch (const std::exception&) {
        return false;
    }
    s_->loader = std::thread([reader = std::move(reader), s = s_.get(), total] {
        try {
            if (load(*reader, *s, s->loaded.load(), total)) return;
        } catch (const std::exception&) {
        }
        s->total.store(s->loaded.load(), std::memory_order_release); // play what could be read
    });

    pw_thread_loop_lock(s_->loop);
    s_->next = 0;
    s_->draining = false;
    s_->finished = std::move(finished);
    s_->stream = pw_stream_new_simple(pw_thread_loop_get_loop(s_->loop), "Tidemark preview",
                                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                        "Playback", PW_KEY_MEDIA_ROLE, "Music", nullptr),
                                      &streamEvents, s_.get());
    PipeWireStereoFormat format(static_cast<uint32_t>(sampleRate));
    // Without the real-time flag the process callback runs on this loop, where ending the stream with a
    // drain is allowed.
    const int status = s_->stream
                           ? pw_stream_connect(s_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                               static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                            PW_STREAM_FLAG_MAP_BUFFERS),
                                               format.params(), 1)
                           : -1;
    pw_thread_loop_unlock(s_->loop);
    if (status < 0) {
        stop();
        return false;
    }
    return true;
}

void PipeWirePreviewPlayer::stop() {
    if (!s_->loop) return;
    s_->cancel = true;
    if (s_->loader.joinable()) s_->loader.join();
    pw_thread_loop_lock(s_->loop);
    ++s_->playback;
    s_->finished = nullptr;
    if (s_->stream) {
        pw_stream_destroy(s_->stream);
        s_->stream = nullptr;
    }
    s_->frames.reset();
    s_->total = 0;
    s_->loaded = 0;
    pw_thread_loop_unlock(s_->loop);
}
