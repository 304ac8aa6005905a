#include "audio/whole_frames_view.h"

#include "audio/read_at.h"

#include <algorithm>
#include <string_view>

namespace {

// The bytes of a file, read where the walk over its chunks needs them; a number beyond its end reads as 0.
class Bytes {
  public:
    Bytes(int descriptor, int64_t length) : descriptor_(descriptor), length_(length) {}

    bool has(int64_t at, int64_t count) const { return at >= 0 && count <= length_ - at; }

    uint64_t number(int64_t at, int size, bool bigEndian) const {
        std::array<unsigned char, 8> b{};
        if (!has(at, size) ||
            readAt(descriptor_, at, b.data(), static_cast<size_t>(size)) != static_cast<size_t>(size))
            return 0;
        uint64_t n = 0;
        for (int i = 0; i < size; ++i)
            n |= uint64_t{b[static_cast<size_t>(i)]} << 8 * (bigEndian ? size - 1 - i : i);
        return n;
    }

    bool tagIs(int64_t at, std::string_view tag) const {
        std::array<char, 4> b{};
        return has(at, 4) && readAt(descriptor_, at, b.data(), 4) == 4 &&
               std::string_view(b.data(), 4) == tag;
    }

    // The up to `count` bytes at `at` that the file holds.
    size_t read(int64_t at, char* into, size_t count) const {
        return has(at, 0) ? readAt(descriptor_, at, into, count) : 0;
    }

    int64_t length() const { return length_; }

  private:
    int descriptor_;
    int64_t length_;
};

WholeFramesView::Patch patch(int64_t at, uint64_t value, int size, bool bigEndian) {
    WholeFramesView::Patch p{at, {}, size};
    for (int i = 0; i < size; ++i)
        p.bytes[static_cast<size_t>(i)] =
            static_cast<unsigned char>(value >> 8 * (bigEndian ? size - 1 - i : i));
    return p;
}

// Where the samples lie, as the header declares them.
struct Samples {
    int64_t start = -1;
    int64_t frameBytes = 0;
    // Where the header says they end, when that is inside the file; nothing when it says later, or leaves
    // the length open.
    std::optional<int64_t> declaredEnd;
    bool chunksFollow = false; // whether the container holds more after that end
};

// The samples run from `start` to the end of the file, or to the end the header declares when the
// container holds more after them. A header that declares less with nothing after it lags behind its
// writer, stopped before it wrote its header again: what followed are samples too.
WholeFramesView viewOf(const Samples& s, int64_t fileLength) {
    const int64_t end = s.declaredEnd && s.chunksFollow ? *s.declaredEnd : fileLength;
    return {s.start + (end - s.start) / s.frameBytes * s.frameBytes, {}};
}

// RIFF: "RIFF" (or "RF64"), the size of what follows, "WAVE", then chunks of a type, a 4-byte
// little-endian size and an even length. RF64 keeps its sizes in the ds64 chunk, 0xFFFFFFFF in the others.
std::optional<WholeFramesView> riffView(const Bytes& file) {
    const bool rf64 = file.tagIs(0, "RF64");
    if (!(rf64 || file.tagIs(0, "RIFF")) || !file.tagIs(8, "WAVE")) return std::nullopt;
    uint64_t riffSize = file.number(4, 4, false);
    int64_t ds64 = -1;
    Samples s;
    int64_t sizeAt = 0;
    for (int64_t at = 12; file.has(at, 8);) {
        const uint64_t size = file.number(at + 4, 4, false);
        if (file.tagIs(at, "ds64") && file.has(at + 8, 24)) {
            ds64 = at + 8;
            riffSize = file.number(ds64, 8, false);
        } else if (file.tagIs(at, "fmt ")) {
            s.frameBytes = static_cast<int64_t>(file.number(at + 8 + 12, 2, false)); // the block alignment
        } else if (file.tagIs(at, "data")) {
            s.start = at + 8;
            sizeAt = at + 4;
            const uint64_t declared =
                rf64 && ds64 >= 0 && size == 0xFFFFFFFF ? file.number(ds64 + 8, 8, false) : size;
            if (s.start <= file.length() && declared < static_cast<uint64_t>(file.length() - s.start))
                s.declaredEnd = s.start + static_cast<int64_t>(declared);
            break;
        }
        at += 8 + static_cast<int64_t>(size + (size & 1));
    }
    if (s.frameBytes <= 0 || s.start < 0 || s.start > file.length() || (rf64 && ds64 < 0))
        return std::nullopt;
    // A pad byte after samples of odd length, or more chunks.
    s.chunksFollow = s.declaredEnd && riffSize > static_cast<uint64_t>(*s.declaredEnd - 8);

    WholeFramesView view = viewOf(s, file.length());
    const uint64_t bytes = static_cast<uint64_t>(view.length - s.start);
    if (rf64) {
        view.patches = {patch(ds64, static_cast<uint64_t>(view.length - 8), 8, false),
                        patch(ds64 + 8, bytes, 8, false), patch(sizeAt, 0xFFFFFFFF, 4, false)};
    } else {
        if (view.length - 8 > 0xFFFFFFFF) return std::nullopt; // no RIFF size can say it
        view.patches = {patch(4, static_cast<uint64_t>(view.length - 8), 4, false),
                        patch(sizeAt, bytes, 4, false)};
    }
    return view;
}

// Whether a CAF chunk begins at `at`, whole or cut: a type of four lowercase letters (all the types of
// the format are; a writer's own chunks are "uuid") and a size under 4 GB. Samples seldom look like it:
// a float sample in them is never beyond 2^64.
bool cafChunkAt(const Bytes& file, int64_t at) {
    std::array<char, 12> header{};
    const size_t held = file.read(at, header.data(), header.size());
    for (size_t i = 0; i < std::min<size_t>(held, 4); ++i)
        if (header[i] < 'a' || header[i] > 'z') return false;
    return held < 8 || std::all_of(header.begin() + 4, header.begin() + 8, [](char c) { return c == 0; });
}

// CAF: "caff", version, flags, then chunks of a type and an 8-byte big-endian size; the data chunk
// begins with an edit count, and a size of -1 runs to the end of the file.
std::optional<WholeFramesView> cafView(const Bytes& file) {
    if (!file.tagIs(0, "caff")) return std::nullopt;
    Samples s;
    int64_t sizeAt = 0;
    for (int64_t at = 8; file.has(at, 12);) {
        const auto size = static_cast<int64_t>(file.number(at + 4, 8, true));
        if (file.tagIs(at, "desc")) {
            s.frameBytes = static_cast<int64_t>(file.number(at + 12 + 16, 4, true)); // bytes per packet
        } else if (file.tagIs(at, "data")) {
            s.start = at + 16;
            sizeAt = at + 4;
            if (size >= 4 && s.start <= file.length() && size - 4 < file.length() - s.start)
                s.declaredEnd = s.start + size - 4;
            break;
        }
        if (size < 0 || size > file.length()) return std::nullopt;
        at += 12 + size;
    }
    if (s.frameBytes <= 0 || s.start < 0 || s.start > file.length()) return std::nullopt;
    s.chunksFollow = s.declaredEnd && cafChunkAt(file, *s.declaredEnd);

    WholeFramesView view = viewOf(s, file.length());
    view.patches = {patch(sizeAt, static_cast<uint64_t>(4 + view.length - s.start), 8, true)};
    return view;
}

} // namespace

size_t WholeFramesView::read(int descriptor, int64_t at, void* bytes, size_t count) const {
    const auto wanted = static_cast<size_t>(std::clamp<int64_t>(length - at, 0, static_cast<int64_t>(count)));
    const size_t done = readAt(descriptor, at, bytes, wanted);
    for (const Patch& p : patches)
        for (int i = 0; i < p.size; ++i) {
            const int64_t offset = p.at + i - at;
            if (offset >= 0 && offset < static_cast<int64_t>(done))
                static_cast<unsigned char*>(bytes)[offset] = p.bytes[static_cast<size_t>(i)];
        }
    return done;
}

std::optional<WholeFramesView> wholeFramesView(int descriptor, int64_t fileLength) {
    const Bytes file(descriptor, fileLength);
    if (auto view = riffView(file)) return view;
    return cafView(file);
}
