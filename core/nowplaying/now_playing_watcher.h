#pragma once

#include "nowplaying/now_playing_info.h"
#include "nowplaying/title_mark.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Asks what is now playing: nothing, or the item the desktop reports. Called on the watcher's thread; it
// must come back within a few seconds.
using NowPlayingSource = std::function<std::optional<NowPlayingInfo>()>;

// Marks every change of the now-playing title during a take, at the take's frame of the moment the poll
// began. One thread polls once, then sleeps a second, for as long as the take runs.
class NowPlayingWatcher {
  public:
    using Position = std::function<int64_t()>;                     // the take's current frame
    using Accept = std::function<bool(const std::string& client)>; // whose titles count

    explicit NowPlayingWatcher(NowPlayingSource source);
    // Waits for a poll under way (at most one query), so `position` and `accept` are never called after.
    ~NowPlayingWatcher();
    NowPlayingWatcher(const NowPlayingWatcher&) = delete;
    NowPlayingWatcher& operator=(const NowPlayingWatcher&) = delete;

    // Forgets the marks of the last take and starts polling; returns at once. `position` and `accept`
    // run on the watcher's thread. start, stop and the destructor belong to the owner's one thread.
    void start(Position position, Accept accept);
    // The marks seen since start. A poll already under way may still add one that this copy lacks.
    std::vector<TitleMark> stop();
    // The marks seen since start from the `first` on: what a take under way has followed since it last
    // looked, without copying what it already saw.
    std::vector<TitleMark> marksFrom(size_t first);

  private:
    void pollUntilStopped();
    // Marks what a poll of `take` at `frame` saw when it names a new song, or gives the last mark the
    // picture it still lacks; runs on the watcher's thread.
    void markOrComplete(uint64_t take, int64_t frame, const NowPlayingInfo& info);

    NowPlayingSource source_;
    std::mutex lock_; // guards everything below but the thread itself, which only start and ~ touch
    std::condition_variable wake_;
    std::vector<TitleMark> marks_;
    bool running_ = false;
    std::string lastKey_;
    Position position_;
    Accept accept_;
    uint64_t take_ = 0;       // counts starts, so a poll begun for one take never marks the next
    bool looping_ = false;    // the thread's loop has not yet decided to end
    bool destroying_ = false; // ends the loop at once, even in its sleep
    std::thread thread_;
};
