#include "nowplaying/now_playing_watcher.h"

#include <chrono>
#include <pthread.h>
#include <utility>

namespace {

constexpr auto pollInterval = std::chrono::seconds(1);

// A title, an artist and an album can hold any character but U+0001, so the key tells every triple apart.
// The artwork is no part of it: players write it a moment after the title, and it names no new song.
std::string keyOf(const NowPlayingInfo& info) {
    return info.title + '\x01' + info.artist + '\x01' + info.album;
}

} // namespace

NowPlayingWatcher::NowPlayingWatcher(NowPlayingSource source) : source_(std::move(source)) {}

NowPlayingWatcher::~NowPlayingWatcher() {
    {
        std::lock_guard guard(lock_);
        destroying_ = true;
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void NowPlayingWatcher::start(Position position, Accept accept) {
    std::unique_lock guard(lock_);
    marks_.clear();
    lastKey_.clear();
    running_ = true;
    position_ = std::move(position);
    accept_ = std::move(accept);
    ++take_;
    // A loop still asleep after the last stop simply goes on serving this take.
    if (looping_) return;
    looping_ = true;
    guard.unlock();
    // The previous loop has already decided to end, so this join returns at once.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread(&NowPlayingWatcher::pollUntilStopped, this);
    pthread_setname_np(thread_.native_handle(), "now-playing");
}

std::vector<TitleMark> NowPlayingWatcher::stop() {
    std::lock_guard guard(lock_);
    running_ = false;
    return marks_;
}

void NowPlayingWatcher::pollUntilStopped() {
    for (;;) {
        Position position;
        Accept accept;
        uint64_t take = 0;
        {
            std::lock_guard guard(lock_);
            if (!running_ || destroying_) {
                looping_ = false;
                return;
            }
            position = position_;
            accept = accept_;
            take = take_;
        }
        // The frame is taken before the query, so the mark refers to the moment the poll began.
        const int64_t frame = position();
        const auto info = source_();
        if (info && info->playing && accept(info->client)) {
            auto key = keyOf(*info);
            std::lock_guard guard(lock_);
            if (take == take_ && key != lastKey_) {
                lastKey_ = std::move(key);
                marks_.push_back(
                    TitleMark{frame, info->title, info->artist, info->duration, info->album, info->cover});
            } else if (take == take_ && !marks_.empty() && marks_.back().cover.empty()) {
                // The artwork of the song under way, when the player names it only after its title.
                marks_.back().cover = info->cover;
            }
        }
        std::unique_lock guard(lock_);
        wake_.wait_for(guard, pollInterval, [this] { return destroying_; });
    }
}
