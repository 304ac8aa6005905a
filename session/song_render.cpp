#include "session/song_render.h"

#include "audio/audio_io.h"

ChannelBuffer renderSong(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
                         const DSP::MasterSettings& settings) {
    ChannelBuffer channels = AudioIO::read(take, start, end - start);
    DSP::fade(channels, fs);
    if (settings.enabled) channels = DSP::master(channels, fs, settings).audio;
    return channels;
}
