#include "nowplaying/now_playing_watcher.h"

#include "audio/cover_art.h"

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

std::vector<TitleMark> NowPlayingWatcher::marksFrom(size_t first) {
    std::lock_guard guard(lock_);
    if (first >= marks_.size()) return {};
    return {marks_.begin() + static_cast<std::ptrdiff_t>(first), marks_.end()};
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
        if (info && info->playing && accept(info->client)) markOrComplete(take, frame, *info);
        std::unique_lock guard(lock_);
        wake_.wait_for(guard, pollInterval, [this] { return destroying_; });
    }
}

void NowPlayingWatcher::markOrComplete(uint64_t take, int64_t frame, const NowPlayingInfo& info) {
    auto key = keyOf(info);
    bool newSong = false;
    SharedCoverArt previous;
    {
        std::lock_guard guard(lock_);
        if (take != take_) return;
        newSong = key != lastKey_;
        // The same title again matters only while its mark lacks the artwork: the player may name it a
        // moment after the title, or write the file a moment after naming it.
        if (!newSong && (marks_.empty() || marks_.back().cover)) return;
        const size_t before = newSong ? marks_.size() : marks_.size() - 1;
        if (before > 0) previous = marks_[before - 1].cover;
    }
    // Read now, outside the lock, for the file may be gone with the next title: browsers delete it and
    // players reuse its name. Only this thread adds or changes marks, so they are as they were.
    SharedCoverArt cover(readCoverArt(info.cover));
    // The songs of one album show one picture, held once.
    if (cover == previous) cover = previous;
    std::lock_guard guard(lock_);
    if (take != take_) return;
    if (newSong) {
        lastKey_ = std::move(key);
        marks_.push_back(
            TitleMark{frame, info.title, info.artist, info.duration, info.album, std::move(cover)});
    } else {
        marks_.back().cover = std::move(cover);
    }
}
