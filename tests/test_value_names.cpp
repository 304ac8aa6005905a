#include "audio/export_format.h"
#include "capture/capture_error.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The text that messages show, e.g. "Export failed (file(-13))": the case name, with the status where the
// case carries one.
TEST(CaptureErrorText, CaseNameWithItsStatus) {
    const struct {
        CaptureError error;
        const char* text;
    } cases[] = {
        {CaptureError::tap(-50), "tap(-50)"},
        {CaptureError::aggregate(1852797029), "aggregate(1852797029)"},
        {CaptureError::io(0), "io(0)"},
        {CaptureError::file(-13), "file(-13)"},
        {CaptureError::noBrowser(), "noBrowser"},
        {CaptureError::noOutputDevice(), "noOutputDevice"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

TEST(ExportFormatNames, RawValueIsTheSettingAndTheExtension) {
    for (const ExportFormat format : allExportFormats) EXPECT_EQ(exportFormatFrom(rawValue(format)), format);
    EXPECT_EQ(rawValue(ExportFormat::wav), "wav");
    EXPECT_EQ(rawValue(ExportFormat::m4a), "m4a");
    EXPECT_EQ(rawValue(ExportFormat::flac), "flac");
    for (const char* unknown : {"", "WAV", "m4a ", "aac", "mp4", "FLAC", "fla"})
        EXPECT_EQ(exportFormatFrom(unknown), std::nullopt);
}

} // namespace
