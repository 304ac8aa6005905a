#include "app/desktop_services.h"

#include "app/capture_engine_recorder.h"
#include "platform/dbus_desktop.h"
#include "platform/mpris_now_playing.h"
#include "platform/pipewire_audio_server.h"
#include "platform/pipewire_preview_player.h"

// Builds the services a session runs on: the recorder, player and desktop are new objects owned by
// the returned struct, while now-playing is a plain function. The shortcut is left for the caller
// to fill.
SessionServices desktopServices() {
    SessionServices services;
    services.recorder = std::make_unique<CaptureEngineRecorder>(std::make_unique<PipeWireAudioServer>());
    services.nowPlaying = &MprisNowPlaying::read;
    services.player = std::make_unique<PipeWirePreviewPlayer>();
    services.desktop = std::make_unique<DBusDesktop>();
    return services;
}
