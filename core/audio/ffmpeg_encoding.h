#pragma once

#include <cstdint>

// The AAC bit rate of an exported M4A.
inline constexpr int64_t m4aBitRate = 256000;

// How FFmpeg codes and packs one lossy file type: plain data, so that the program names an encoding
// without loading FFmpeg, and one writer in the FFmpeg module serves them all.
struct FfmpegEncoding {
    const char* muxer;   // FFmpeg's name of the container
    const char* encoder; // by name: a build may carry several encoders of one codec
    int64_t bitRate;     // 0: none, the quality decides
    int vbrQuality;      // the encoder's own quality scale; -1: none
    // The rate the file has: `sampleRate` when it is not 0, else the song's own up to `highestSampleRate`,
    // reached through libswresample.
    int sampleRate;
    int highestSampleRate;
    bool interleaved;           // the encoder takes its samples interleaved rather than one plane each
    const char* encoderOptions; // "key=value:key=value" in FFmpeg's option syntax
    const char* muxerOptions;
    // The container counts time in samples, so that its edit list hides the encoder's priming and padding
    // exactly; a millisecond timescale would round the song's length.
    bool timescaleInSamples;
    // A file of no samples is one no reader opens without a packet in it.
    bool emptyNeedsAPacket;
};

// AAC-LC in M4A.
inline constexpr FfmpegEncoding m4aEncoding{"ipod", "aac", m4aBitRate, -1,   0,    96000,
                                            false,  "",    "",         true, false};

// Opus in Ogg, 160 kbit/s VBR at the only rate Opus codes natively. The header's output gain stays 0, so
// that the mastered level plays as it is; the R128 track gain comes with the tags.
inline constexpr FfmpegEncoding opusEncoding{
    "opus", "libopus", 160000, -1, 48000, 48000, true, "vbr=on:application=audio", "", false, true};

// LAME VBR quality 2 (about 190 kbit/s). The muxer writes the Xing/LAME header, whose encoder delay and
// padding let players show the right length and drop the priming; it can only do so in a seekable file.
inline constexpr FfmpegEncoding mp3Encoding{"mp3", "libmp3lame",   0,     2,   0, 48000, false,
                                            "",    "write_xing=1", false, true};
