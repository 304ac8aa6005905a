#include "app/modes.h"
#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "dsp/loudness.h"

#include <cstdio>
#include <exception>

int runMeasureMode(const std::string& file) {
    try {
        double fs = 0;
        int64_t frames = 0;
        {
            const AudioFileReader reader(file);
            frames = reader.frames();
            fs = reader.sampleRate();
        }
        const ChannelBuffer channels = AudioIO::read(file, 0, frames);
        std::printf("MEASURE I=%.2f LUFS TP=%.2f dBTP fs=%.0f frames=%lld\n", DSP::loudness(channels, fs),
                    DSP::truePeakDB(channels), fs, static_cast<long long>(frames));
        return 0;
    } catch (const std::exception& error) {
        // Out of memory for a huge file lands here too, as a failure rather than a crash.
        std::printf("MEASURE failed: %s\n", error.what());
        return 2;
    }
}
