#pragma once

#include "capture/dropout.h"
#include "nowplaying/title_mark.h"
#include "platform/preview_player.h"
#include "session/song.h"
#include "session/song_list_model.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class TaskPool;
class UserSettings;

// The songs of the take under review: found by analysing the take, joined, removed and renamed by the
// user, and previewed one at a time as they will be exported. The window names a song by its id; the
// forms taking a Song act only on an equal song.
class TakeReview : public QObject {
    Q_OBJECT
    Q_PROPERTY(SongListModel* songModel READ songModel CONSTANT)
    Q_PROPERTY(double totalDuration READ totalDuration NOTIFY songsChanged)
    Q_PROPERTY(QString playingId READ playingIdText NOTIFY previewChanged)
    Q_PROPERTY(QString preparingId READ preparingIdText NOTIFY previewChanged)
    // Why the file names typed cannot name the songs; empty when they can.
    Q_PROPERTY(QString namesProblem READ namesProblem NOTIFY namesProblemChanged)

  public:
    // `player` may be null: nothing plays. A preview is rendered with the mastering of its start, and
    // stops when the mastering changes.
    TakeReview(TaskPool& pool, PreviewPlayer* player, const UserSettings& settings,
               QObject* parent = nullptr);
    ~TakeReview() override;

    // The take under review: recorded, or opened; none after a silent take.
    const std::optional<std::filesystem::path>& take() const { return take_; }
    // A new take: no songs yet, at the recorder's sample rate.
    void setTake(std::optional<std::filesystem::path> take, double sampleRate);
    // Where the take holds silence for frames its capture lost; the song rows list those they hold. Kept
    // for this take only: a new or another take has none until it is set again.
    void setDropouts(std::vector<Dropout> dropouts);
    // Analyses the take into songs on a background thread; `analysed` tells whether any were found, and
    // whether the take held any sound at all (too little for a song, when none was found).
    void analyze(const std::filesystem::path& take, const std::vector<TitleMark>& marks);
    void clear();

    const QList<Song>& songs() const { return songs_; }
    SongListModel* songModel() { return &model_; }
    double totalDuration() const;
    double sampleRate() const { return sampleRate_; }
    int64_t takeFrames() const { return takeFrames_; }

    Q_INVOKABLE void mergeUp(const QString& id);
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void togglePreview(const QString& id);
    void mergeUp(const Song& song);
    void remove(const Song& song);
    void rename(const QUuid& id, const QString& name);
    // The song row's edits, by row as the list shows them: written as the list model writes them, so
    // the name, artist and album a person types change the session's song.
    Q_INVOKABLE void rename(int row, const QString& name);
    Q_INVOKABLE void setArtist(int row, const QString& artist);
    Q_INVOKABLE void setAlbum(int row, const QString& album);
    // Changes the song with `id` (a name, an artist or an album written through the model).
    void edit(const QUuid& id, const std::function<void(Song&)>& change);
    const QString& namesProblem() const { return namesProblem_; }
    void togglePreview(const Song& song);
    Q_INVOKABLE void stopPreview();
    QUuid playingId() const { return playingId_; }     // null: none
    QUuid preparingId() const { return preparingId_; } // null: none

  signals:
    void songsChanged();
    void previewChanged();
    void analysed(bool found, bool heldSound);
    void namesProblemChanged();

  private:
    void setSongs(QList<Song> songs);
    void editRow(int row, SongListModel::Role role, const QString& text);
    void setSampleRate(double sampleRate);
    void updateFileNames();
    void setPreview(const QUuid& playing, const QUuid& preparing);
    QString playingIdText() const;
    QString preparingIdText() const;
    // An empty file: the render failed.
    void previewRendered(const QUuid& id, uint64_t render, const std::filesystem::path& file);
    void previewFinished(uint64_t playback);

    TaskPool& pool_;
    PreviewPlayer* player_;
    const UserSettings& settings_;
    std::optional<std::filesystem::path> take_;
    QList<Song> songs_;
    SongListModel model_;
    double sampleRate_ = 48000;
    int64_t takeFrames_ = 0;
    QUuid playingId_;
    QUuid preparingId_;
    bool playerActive_ = false;
    uint64_t playbacks_ = 0;     // tells a finished playback from the current one
    uint64_t renders_ = 0;       // counts preview renders; names each render's private file
    uint64_t currentRender_ = 0; // the render whose result may still play
    QString namesProblem_;
};
