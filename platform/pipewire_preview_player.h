#pragma once

#include "platform/preview_player.h"

#include <QObject>
#include <memory>

struct PreviewStream;

// Plays a preview file through a playback stream of this process into the default sink. The file is
// read into memory before the stream starts, so the stream's process callback only copies frames: it
// never allocates, locks or waits. PipeWire's state stays in the .cpp.
class PipeWirePreviewPlayer final : public PreviewPlayer {
  public:
    PipeWirePreviewPlayer();
    ~PipeWirePreviewPlayer() override;

    bool play(const std::filesystem::path& file, std::function<void()> finished) override;
    void stop() override;

  private:
    std::unique_ptr<PreviewStream> s_;
    QObject mainThread_; // where the end of playback is delivered
};
