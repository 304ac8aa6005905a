#include "audio/audio_file_error.h"
#include "audio/audio_io.h"

#include <unistd.h>

#include <cstdio>
#include <string>

// Any bytes as an audio file: the readers either read it or throw AudioFileError.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = "/tmp/tidemark-fuzz-audio-" + std::to_string(getpid());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    try {
        const auto peaks = AudioIO::blockPeaks(file, 480);
        const auto read = AudioIO::read(file, peaks.frames / 2, 4096);
        if (read.size() != 2 || read[0].size() != read[1].size()) __builtin_trap();
    } catch (const AudioFileError&) {
    }
    return 0;
}
