#pragma once

#include <cstdint>

// How many songs a take holds so far, told while it records and without reading the take: the first sound
// begins the first song, and each pause between sounds and each change of title begins another once the
// song before it has lasted as long as the analysis wants of a song. So a change of title that falls in a
// pause, or a stray sound after one, is one new song and not two. The analysis after the take has the last
// word; this is what the record screen can say meanwhile at no cost.
class SongTally {
  public:
    explicit SongTally(double sampleRate = 48000);

    // One look at what the capture shares: `frames` of take so far, the end of its last loud buffer at
    // `lastLoud` (-1 before the first).
    void heard(int64_t frames, int64_t lastLoud);
    // The title changed at `frame` of the take. Not for the take's first title: that one names the song the
    // first sound begins.
    void titleChanged(int64_t frame);
    int songs() const { return songs_; }

  private:
    void songMayStart(int64_t frame);

    int64_t minGapFrames_;
    int64_t minSongFrames_;
    int songs_ = 0;
    int64_t songStart_ = 0;
    int64_t pauseFrom_ = -1; // a silence long enough to part two songs began here; -1 while there is none
};
