#include "audio/audio_file_error.h"
#include "audio/audio_io.h"
#include "fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any bytes as an audio file: the readers either read it or throw AudioFileError.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzInputFile("audio", data, size);
    if (file.empty()) return 0;
    try {
        const auto peaks = AudioIO::blockPeaks(file, 480);
        const auto read = AudioIO::read(file, peaks.frames / 2, 4096);
        if (read.size() != 2 || read[0].size() != read[1].size()) __builtin_trap();
    } catch (const AudioFileError&) {
    }
    return 0;
}
