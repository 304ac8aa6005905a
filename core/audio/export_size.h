#pragma once

#include "audio/export_format.h"

#include <cstdint>
#include <filesystem>

namespace AudioIO {

// At most the bytes an exported song's file takes on disk: `frames` frames at `sampleRate` in `format`,
// with its tags and the artwork in `cover` (the player's file, empty for none) when the export would
// embed it. Checked against the free space before an export starts, so it errs on the large side.
uint64_t exportedSizeBound(ExportFormat format, int64_t frames, double sampleRate,
                           const std::filesystem::path& cover);

} // namespace AudioIO
