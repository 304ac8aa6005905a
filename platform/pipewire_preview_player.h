#pragma once

#include "platform/preview_player.h"

#include <QObject>
#include <memory>

struct PreviewStream;

// Plays a preview file through a playback stream of this process into the default sink. The stream starts
// after the file's first second is in memory; a loader thread reads the rest into place meanwhile. The
// stream's process callback only copies frames that are in place: it never allocates, locks or waits.
// PipeWire's state stays in the .cpp.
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
