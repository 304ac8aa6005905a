#include "session/song_render.h"

#include "audio/audio_io.h"

void renderSong(const std::filesystem::path& take, int64_t start, int64_t end, double fs,
                const DSP::MasterSettings& settings, ChannelBuffer& song) {
    // Mastering overwrites the song as it goes; a second pass over it starts again from the take.
    const auto load = [&](ChannelBuffer& into) {
        AudioIO::readInto(take, start, end - start, into);
        DSP::fade(into, fs);
    };
    load(song);
    if (settings.enabled) DSP::masterInPlace(song, fs, settings, load);
}
