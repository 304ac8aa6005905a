#pragma once

#include <filesystem>
#include <functional>

// Plays one preview file at a time. Called on the main thread only.
class PreviewPlayer {
  public:
    virtual ~PreviewPlayer() = default;

    // Stops what plays and starts the file from its beginning; false, with nothing playing, when the file
    // cannot be played. `finished` runs on the main thread when playback has reached the end, never after
    // a later stop() or play().
    virtual bool play(const std::filesystem::path& file, std::function<void()> finished) = 0;
    virtual void stop() = 0;
};
