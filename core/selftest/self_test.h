#pragma once

#include "dsp/channel_buffer.h"

#include <filesystem>
#include <string>

// The built-in self-test: synthetic audio through the real measuring, splitting, mastering, export,
// title-splitting, gate and string-table code, one "PASS"/"FAIL" line per check on standard output.
namespace SelfTest {

// Failed checks so far.
inline int fails = 0;

// Runs every check with its files in `dir`, prints the final line and returns the exit status:
// the number of failures, at most 100.
int run(const std::filesystem::path& dir);

// The two halves of run(): every check, then the final line and the status.
void runChecks(const std::filesystem::path& dir);
int conclude();

// Prints "PASS name" or "FAIL name", with "  [detail]" when there is one, and counts a failure.
void check(const std::string& name, bool ok, const std::string& detail = "");

// Writes two channels as a take file, opened as the capture opens its takes (32-bit float little-endian
// stereo CAF). Throws CaptureError::file when the file cannot be created, AudioFileError with libsndfile's
// message when writing it fails.
void writeCAF(const std::filesystem::path& file, const ChannelBuffer& channels, double sampleRate);

} // namespace SelfTest
