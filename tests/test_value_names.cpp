#include "audio/export_format.h"
#include "capture/capture_error.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

// The text that messages show, e.g. "Export failed (file(-13))": the case name, with the status where the
// case carries one.
TEST(CaptureErrorText, CaseNameWithItsStatus) {
    const struct {
        CaptureError error;
        const char* text;
    } cases[] = {
        {CaptureError::stream(-50), "stream(-50)"},
        {CaptureError::link(1852797029), "link(1852797029)"},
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
    for (const ExportFormat format : allExportFormats) EXPECT_EQ(exportFormatFrom(valueName(format)), format);
    EXPECT_EQ(valueName(ExportFormat::wav), "wav");
    EXPECT_EQ(valueName(ExportFormat::m4a), "m4a");
    EXPECT_EQ(valueName(ExportFormat::flac), "flac");
    EXPECT_EQ(valueName(ExportFormat::opus), "opus");
    EXPECT_EQ(valueName(ExportFormat::mp3), "mp3");
    for (const char* unknown : {"", "WAV", "m4a ", "aac", "mp4", "FLAC", "fla", "ogg", "Opus", "MP3"})
        EXPECT_EQ(exportFormatFrom(unknown), std::nullopt);
}

TEST(ExportFormatNames, EveryRowHasItsWriterAndItsTagger) {
    for (const ExportFormatRow& row : exportFormats) {
        EXPECT_NE(row.write, nullptr) << row.raw;
        EXPECT_NE(row.tag, nullptr) << row.raw;
    }
}

TEST(ExportFormatNames, EveryRowHasNamesOfItsOwn) {
    std::set<std::string_view> raws, labels, extensions;
    for (const ExportFormatRow& row : exportFormats) {
        EXPECT_TRUE(raws.insert(row.raw).second) << row.raw;
        EXPECT_TRUE(labels.insert(row.label).second) << row.label;
        EXPECT_TRUE(extensions.insert(row.extension).second) << row.extension;
    }
}

// The README lists the formats in its introduction and in the usage of --record: a row added to the table
// is a row the README has to tell about.
TEST(ExportFormatNames, TheReadmeListsEveryFormat) {
    std::ifstream file(README_FILE);
    ASSERT_TRUE(file) << README_FILE;
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string text = readme.str();
    const std::string introduction = "(" + exportFormatList(&ExportFormatRow::label, ", ", " or ") + ")";
    const std::string usage = "[--format " + exportFormatList(&ExportFormatRow::raw, "|", "|") + "]";
    EXPECT_NE(text.find(introduction), std::string::npos) << introduction;
    EXPECT_NE(text.find(usage), std::string::npos) << usage;
}

} // namespace
