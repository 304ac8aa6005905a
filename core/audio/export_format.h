#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file type of exported songs. The raw value is both the stored setting and the file extension.
enum class ExportFormat { wav, m4a };

inline std::string_view rawValue(ExportFormat format) {
    return format == ExportFormat::wav ? "wav" : "m4a";
}

inline std::optional<ExportFormat> exportFormatFrom(std::string_view raw) {
    if (raw == "wav") return ExportFormat::wav;
    if (raw == "m4a") return ExportFormat::m4a;
    return std::nullopt;
}
