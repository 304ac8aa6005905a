/*
 * Turns a tone choice into filter sections and maps tones to and from their text names.
 * toneSections() picks fixed shelves for a tone; both shelf builders take their common terms from
 * shelfTerms() and return coefficients already divided by a0.
 */
#include "dsp/master.h"

#include <cmath>
#include <numbers>

namespace DSP {
namespace {

struct ShelfTerms {
    double A, c, m;
};

ShelfTerms shelfTerms(double sampleRate, double f0, double gainDB) {
    // The square root of the shelf's linear gain, as the plateau lies at A * A: 6 dB gives A near
    // 1.413 and a plateau near 1.995.
    const double A = std::pow(10.0, gainDB / 40);
    const double w0 = 2 * std::numbers::pi * f0 / sampleRate;
    const double alpha = std::sin(w0) / 2 * std::sqrt(2.0); // shelf slope 1
    return {A, std::cos(w0), 2 * std::sqrt(A) * alpha};
}

} // namespace

std::string_view valueName(Tone tone) {
    switch (tone) {
    case Tone::warm:
        return "warm";
    case Tone::bright:
        return "bright";
    case Tone::natural:
        break;
    }
    return "natural";
}

// Compares against valueName(), so both directions share one spelling; the match is exact, and
// "Warm" gives nullopt.
std::optional<Tone> toneFromValueName(std::string_view text) {
    for (const Tone tone : allTones)
        if (valueName(tone) == text) return tone;
    return std::nullopt;
}

Biquad lowShelf(double sampleRate, double f0, double gainDB) {
    const auto [A, c, m] = shelfTerms(sampleRate, f0, gainDB);
    const double a0 = (A + 1) + (A - 1) * c + m;
    return {A * ((A + 1) - (A - 1) * c + m) / a0, 2 * A * ((A - 1) - (A + 1) * c) / a0,
            A * ((A + 1) - (A - 1) * c - m) / a0, -2 * ((A - 1) + (A + 1) * c) / a0,
            ((A + 1) + (A - 1) * c - m) / a0};
}

// Mirrors lowShelf(): gain is 1 at 0 Hz and reaches A * A at half the sample rate.
Biquad highShelf(double sampleRate, double f0, double gainDB) {
    const auto [A, c, m] = shelfTerms(sampleRate, f0, gainDB);
    const double a0 = (A + 1) - (A - 1) * c + m;
    return {A * ((A + 1) + (A - 1) * c + m) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
            A * ((A + 1) + (A - 1) * c - m) / a0, 2 * ((A - 1) - (A + 1) * c) / a0,
            ((A + 1) - (A - 1) * c - m) / a0};
}

std::vector<Biquad> toneSections(Tone tone, double sampleRate) {
    switch (tone) {
    case Tone::warm:
        return {lowShelf(sampleRate, 150, 1.5), highShelf(sampleRate, 6000, -1.0)};
    case Tone::bright:
        return {lowShelf(sampleRate, 120, -0.5), highShelf(sampleRate, 7000, 1.5)};
    case Tone::natural:
        break;
    }
    // Natural yields no sections, rather than flat ones.
    return {};
}

} // namespace DSP
