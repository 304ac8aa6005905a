#pragma once

#include <array>
#include <optional>
#include <string_view>

// Where a take's sound comes from: the web browsers only, or everything the machine plays except
// Tidemark itself. The raw values are the stored setting and the "--taptest" word.
enum class CaptureSource { browsers, system };

inline constexpr std::array<CaptureSource, 2> allCaptureSources{CaptureSource::browsers,
                                                                CaptureSource::system};

constexpr std::string_view rawValue(CaptureSource source) {
    return source == CaptureSource::browsers ? "browsers" : "system";
}

// Exact match of a raw value; any other text is no source.
constexpr std::optional<CaptureSource> captureSourceFromRaw(std::string_view raw) {
    for (const CaptureSource source : allCaptureSources)
        if (rawValue(source) == raw) return source;
    return std::nullopt;
}
