#include "session/song_tally.h"

#include "dsp/analysis_parameters.h"

#include <cmath>
#include <utility>

namespace P = DSP::AnalysisParameters;

SongTally::SongTally(double sampleRate)
    : minGapFrames_(std::llround(P::minGap * sampleRate)),
      minSongFrames_(static_cast<int64_t>(P::minSong * sampleRate)) {}

void SongTally::heard(int64_t frames, int64_t lastLoud) {
    if (lastLoud < 0) return;
    if (songs_ == 0) songs_ = 1;
    // Sound again after the pause: the pause ends the song before it.
    if (pauseFrom_ >= 0 && lastLoud > pauseFrom_) songMayStart(std::exchange(pauseFrom_, -1));
    if (pauseFrom_ < 0 && frames - lastLoud >= minGapFrames_) pauseFrom_ = lastLoud;
}

void SongTally::titleChanged(int64_t frame) {
    // Before the first sound the title names the song that sound begins.
    if (songs_ > 0) songMayStart(frame);
}

void SongTally::songMayStart(int64_t frame) {
    if (frame - songStart_ < minSongFrames_) return;
    ++songs_;
    songStart_ = frame;
}
