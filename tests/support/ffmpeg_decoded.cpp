/*
 * Runs the ffmpeg command, which writes interleaved stereo 32-bit floats to its standard output,
 * and splits those bytes into one vector for each channel.
 */
#include "support/ffmpeg_decoded.h"

#include "support/run_program.h"

#include <cstring>
#include <stdexcept>

ChannelBuffer ffmpegDecoded(const std::filesystem::path& file) {
    const auto result = runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-ac", "2",
                                    "-f", "f32le", "-c:a", "pcm_f32le", "-"});
    if (result.status != 0) throw std::runtime_error("ffmpeg failed: " + result.err);
    const size_t frames = result.out.size() / (2 * sizeof(float));
    ChannelBuffer channels(2, std::vector<float>(frames));
    // Sample i of a channel is float 2 * i + channel of the output: frame 3 of channel 1 is float
    // 7, at byte 28.
    for (size_t i = 0; i < frames; ++i)
        for (size_t channel = 0; channel < 2; ++channel)
            std::memcpy(&channels[channel][i], result.out.data() + (2 * i + channel) * sizeof(float),
                        sizeof(float));
    return channels;
}
