#pragma once

#include <filesystem>
#include <string>

// The groups of checks that SelfTest::runChecks runs in order.
namespace SelfTest {

// Loudness and true peak of known signals; then the test take written, read back, split, every song
// mastered and exported.
void checkMeasuring(double sampleRate);
void checkTake(const std::filesystem::path& dir, double sampleRate);

// Title splitting of a gapless playlist.
void checkTitles();

// The pre-roll gate with quiet stretches of several lengths and buffer sizes.
void checkGate();

// The string table and the choice of language, and safe file names.
void checkStrings();

// printf-style text for check names and details.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace SelfTest
