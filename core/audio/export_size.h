#pragma once

#include "audio/export_format.h"

#include <cstdint>

namespace AudioIO {

// At most the bytes an exported song's file takes on disk: `frames` frames at `sampleRate` in `format`,
// with its tags and an embedded picture of `coverBytes` bytes (0 for none). Checked against the free space
// before an export starts, so it errs on the large side.
uint64_t exportedSizeBound(ExportFormat format, int64_t frames, double sampleRate, uint64_t coverBytes);

} // namespace AudioIO
