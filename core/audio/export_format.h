#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The file type of exported songs. The raw value is both the stored setting and the file extension.
enum class ExportFormat { wav, m4a, flac };

inline constexpr std::array allExportFormats{ExportFormat::wav, ExportFormat::m4a, ExportFormat::flac};

inline constexpr std::string_view rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::m4a:
        return "m4a";
    case ExportFormat::flac:
        return "flac";
    case ExportFormat::wav:
        break;
    }
    return "wav";
}

inline std::optional<ExportFormat> exportFormatFrom(std::string_view raw) {
    for (const ExportFormat format : allExportFormats)
        if (rawValue(format) == raw) return format;
    return std::nullopt;
}
