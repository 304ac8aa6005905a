#pragma once

#include <array>
#include <optional>
#include <string_view>

// Where a take's sound comes from: the web browsers only, everything the machine plays except Tidemark
// itself, or one application (which one is an ApplicationRule beside it). The value names are the stored
// setting and the "--taptest" word.
enum class CaptureSource { browsers, system, application };

inline constexpr std::array<CaptureSource, 3> allCaptureSources{
    CaptureSource::browsers, CaptureSource::system, CaptureSource::application};

constexpr std::string_view valueName(CaptureSource source) {
    switch (source) {
    case CaptureSource::browsers:
        return "browsers";
    case CaptureSource::system:
        return "system";
    case CaptureSource::application:
        return "application";
    }
    return "";
}

// Exact match of a value name; any other text is no source.
constexpr std::optional<CaptureSource> captureSourceFromRaw(std::string_view raw) {
    for (const CaptureSource source : allCaptureSources)
        if (valueName(source) == raw) return source;
    return std::nullopt;
}
