#pragma once

// The fixed parameters with which every analysis of a take splits it: the command line's, the session's
// and the self-test's.
namespace DSP::AnalysisParameters {

inline constexpr int blockFrames = 480;
inline constexpr double thresholdDB = -60;
inline constexpr double minGap = 0.15; // seconds; shorter pauses do not separate loud passages
inline constexpr double minSong = 8;   // seconds; for silence and for title splitting

} // namespace DSP::AnalysisParameters
