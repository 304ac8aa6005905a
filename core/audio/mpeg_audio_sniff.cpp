#include "audio/mpeg_audio_sniff.h"

#include "audio/read_at.h"

#include <array>
#include <cstdint>

namespace {

// Eleven set bits of frame sync, then no reserved version, layer, bit rate or sample rate.
bool isFrameHeader(const unsigned char* h) {
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const int bitRate = h[2] >> 4, sampleRate = (h[2] >> 2) & 3;
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitRate != 15 &&
           sampleRate != 3;
}

} // namespace

bool looksLikeMpegAudio(int descriptor) {
    int64_t at = 0;
    std::array<unsigned char, 10> head{};
    // An ID3v2 tag: "ID3", version, flags, then its size in four 7-bit bytes, without this header (and
    // without the footer that flag 0x10 adds). Tags may follow one another.
    while (readAt(descriptor, at, head.data(), head.size()) == head.size() && head[0] == 'I' &&
           head[1] == 'D' && head[2] == '3') {
        uint32_t size = 0;
        for (size_t i = 6; i < 10; ++i) size = size << 7 | (head[i] & 0x7F);
        at += 10 + int64_t{size} + (head[5] & 0x10 ? 10 : 0);
    }
    return readAt(descriptor, at, head.data(), 4) == 4 && isFrameHeader(head.data());
}
