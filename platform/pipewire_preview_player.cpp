#include "platform/pipewire_preview_player.h"

#include "audio/audio_file_reader.h"

#include <QMetaObject>
#include <algorithm>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <vector>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct PreviewStream {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    std::vector<float> frames; // stereo interleaved, the whole file
    size_t next = 0;           // next frame to play; PipeWire loop only
    bool draining = false;     // PipeWire loop only
    uint64_t playback = 0;     // changed on main only, under the loop's lock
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
    const size_t total = s->frames.size() / 2;
    const auto count = static_cast<uint32_t>(std::min<size_t>(room, total - s->next));
    std::copy_n(s->frames.data() + 2 * s->next, 2 * count, static_cast<float*>(data.data));
    s->next += count;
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

// Stereo interleaved frames of the file: mono doubled, channels beyond two left out.
std::vector<float> stereoFrames(const std::filesystem::path& file, double& rate) {
    AudioFileReader reader(file);
    rate = reader.sampleRate();
    const int channels = reader.channels();
    std::vector<float> input(static_cast<size_t>(reader.frames()) * static_cast<size_t>(channels));
    const auto frames = static_cast<size_t>(reader.read(input.data(), reader.frames()));
    if (channels == 2) {
        input.resize(2 * frames);
        return input;
    }
    std::vector<float> stereo(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = input[i * channels];
        stereo[2 * i + 1] = input[i * channels + (channels > 1 ? 1 : 0)];
    }
    return stereo;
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
    double rate = 0;
    std::vector<float> frames;
    try {
        frames = stereoFrames(file, rate);
    } catch (const std::exception&) {
        return false;
    }
    if (frames.empty() || rate <= 0) return false;

    pw_thread_loop_lock(s_->loop);
    s_->frames = std::move(frames);
    s_->next = 0;
    s_->draining = false;
    s_->finished = std::move(finished);
    s_->stream = pw_stream_new_simple(pw_thread_loop_get_loop(s_->loop), "Tidemark preview",
                                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                                        "Playback", PW_KEY_MEDIA_ROLE, "Music", nullptr),
                                      &streamEvents, s_.get());
    uint8_t podBuffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.channels = 2;
    format.rate = static_cast<uint32_t>(rate);
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    // Without the real-time flag the process callback runs on this loop, where ending the stream with a
    // drain is allowed.
    const int status = s_->stream
                           ? pw_stream_connect(s_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                               static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                            PW_STREAM_FLAG_MAP_BUFFERS),
                                               params, 1)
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
    pw_thread_loop_lock(s_->loop);
    ++s_->playback;
    s_->finished = nullptr;
    if (s_->stream) {
        pw_stream_destroy(s_->stream);
        s_->stream = nullptr;
    }
    s_->frames = {};
    pw_thread_loop_unlock(s_->loop);
}
