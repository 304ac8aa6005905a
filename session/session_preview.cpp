// Review edits and the preview: a song rendered as it will be exported, on a background thread, then
// played.

#include "session/session.h"
#include "session/song_render.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

namespace {

const char* const previewName = "preview.wav";

std::optional<Song> songWithId(const QList<Song>& songs, const QString& id) {
    const QUuid uuid(id);
    for (const Song& song : songs)
        if (song.id == uuid) return song;
    return std::nullopt;
}

// A rendered preview file on its way back to the main thread, removed unless the session takes it: a
// render that ends while the program quits is never applied, and must not stay in the work folder.
class RenderedFile {
  public:
    explicit RenderedFile(std::filesystem::path file) : file_(std::move(file)) {}
    ~RenderedFile() {
        std::error_code ignored;
        if (!file_.empty()) std::filesystem::remove(file_, ignored);
    }
    RenderedFile(const RenderedFile&) = delete;
    RenderedFile& operator=(const RenderedFile&) = delete;

    std::filesystem::path take() { return std::exchange(file_, {}); }

  private:
    std::filesystem::path file_;
};

} // namespace

double Session::totalDuration() const {
    double total = 0;
    for (const Song& song : songs_) total += static_cast<double>(song.end - song.start) / fs_;
    return total;
}

void Session::mergeUp(const QString& id) {
    if (const auto song = songWithId(songs_, id)) mergeUp(*song);
}

void Session::remove(const QString& id) {
    const QUuid uuid(id);
    Song song;
    song.id = uuid;
    remove(song);
}

void Session::togglePreview(const QString& id) {
    if (const auto song = songWithId(songs_, id)) togglePreview(*song);
}

void Session::rename(const QString& id, const QString& name) {
    const QUuid uuid(id);
    QList<Song> songs = songs_;
    for (Song& song : songs)
        if (song.id == uuid) song.name = name;
    setSongs(std::move(songs));
}

void Session::mergeUp(const Song& song) {
    const qsizetype index = songs_.indexOf(song);
    if (index <= 0) return;
    stopPreview();
    QList<Song> songs = songs_;
    songs[index - 1].end = songs[index].end;
    songs.removeAt(index);
    setSongs(std::move(songs));
}

void Session::remove(const Song& song) {
    stopPreview();
    QList<Song> songs = songs_;
    songs.removeIf([&song](const Song& other) { return other.id == song.id; });
    setSongs(std::move(songs));
}

void Session::stopPreview() {
    if (playerActive_) {
        services_.player->stop();
        playerActive_ = false;
    }
    setPlayingID({});
    setPreparingID({});
    currentRender_ = 0;
}

void Session::togglePreview(const Song& song) {
    if (playingID_ == song.id || preparingID_ == song.id) {
        stopPreview();
        return;
    }
    stopPreview();
    if (!takeURL_) return;
    setPreparingID(song.id);
    currentRender_ = ++renders_;

    // Each render writes a file of its own; only the one still current when it ends becomes the preview,
    // so the file that plays always holds the song in playingID.
    const auto render = workDir() / (".preview-" + std::to_string(currentRender_) + ".wav");
    runInBackground([this, take = *takeURL_, render, id = song.id, serial = currentRender_,
                     start = song.start, end = song.end, fs = fs_, settings = settings_] {
        bool written = false;
        try {
            ChannelBuffer song;
            renderSongToFile(take, start, end, fs, settings, ExportFormat::wav, render, song);
            written = true;
        } catch (const std::exception&) {
            // What failed is removed already; the row goes back to its idle look and nothing plays.
        }
        post([this, id, serial,
              file = std::make_shared<RenderedFile>(written ? render : std::filesystem::path())] {
            previewRendered(id, serial, file->take());
        });
    });
}

void Session::previewRendered(const QUuid& id, uint64_t render, const std::filesystem::path& file) {
    std::error_code ignored;
    if (render != currentRender_ || preparingID_ != id) {
        if (!file.empty()) std::filesystem::remove(file, ignored);
        return;
    }
    currentRender_ = 0;
    setPreparingID({});
    if (file.empty()) return;
    const auto preview = workDir() / previewName;
    std::filesystem::rename(file, preview, ignored);
    if (ignored) {
        std::filesystem::remove(file, ignored);
        return;
    }
    if (!services_.player) return;
    const uint64_t playback = ++playbacks_;
    if (!services_.player->play(preview, [this, playback] { previewFinished(playback); })) return;
    playerActive_ = true;
    setPlayingID(id);
}

void Session::previewFinished(uint64_t playback) {
    if (playback != playbacks_ || !playerActive_) return;
    playerActive_ = false;
    setPlayingID({});
}
