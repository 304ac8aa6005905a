#pragma once

#include "platform/desktop.h"
#include "session/disk_space.h"
#include "session/song.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class TaskPool;
class UserSettings;

// Every song of the review written as its own file into the folder named after the minute of the export
// (an export in the same minute joins it, beside its files), on a background thread, one song in memory at
// a time, each through a hidden part file renamed into place; and where the last export went.
class TakeExport : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int count READ count NOTIFY finished)
    Q_PROPERTY(bool exported READ exported NOTIFY exportedChanged)

  public:
    // `desktop` may be null.
    TakeExport(TaskPool& pool, Desktop* desktop, std::function<QDateTime()> now,
               DiskSpace::FreeSpace freeSpace, const UserSettings& settings, QObject* parent = nullptr);

    // Into the folder of this minute ("yyyy-MM-dd HHmm") of `base`, else of TIDEMARK_EXPORT_DIR, else of
    // musicDir(); the songs are frames of `take` at `sampleRate`. Ends in `finished` or `failed`.
    void start(const QString& base, const std::filesystem::path& take, const QList<Song>& songs,
               double sampleRate);
    // The folder an export into `base` makes its dated folder in: `base`, else TIDEMARK_EXPORT_DIR, else
    // musicDir().
    static std::filesystem::path baseFolder(const QString& base);
    // Empty when the songs fit on the disk they would be exported to, or when that disk cannot be asked;
    // otherwise the message that says how much room the export needs. Takes the same folders as `start`.
    QString roomShortfall(const QString& base, const QList<Song>& songs, double sampleRate) const;
    // A new take has not been exported.
    void forgetTake();
    void forgetFolder();

    double progress() const { return progress_; }
    const std::optional<std::filesystem::path>& folder() const { return folder_; } // none: no export yet
    int count() const { return count_; }
    // The files the last export wrote, in the order of the songs.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    bool exported() const { return exported_; } // the take under review was exported

    // Shows the last export's folder in the file manager.
    Q_INVOKABLE void revealFolder();
    // Creates the default base folder when missing and opens it.
    Q_INVOKABLE void openMusicFolder();

  signals:
    void progressChanged();
    void exportedChanged();
    void finished();
    void failed(const QString& message);

  private:
    void setProgress(double progress);
    void setExported(bool on);

    TaskPool& pool_;
    Desktop* desktop_;
    std::function<QDateTime()> now_;
    DiskSpace::FreeSpace freeSpace_;
    const UserSettings& settings_;
    double progress_ = 0;
    std::optional<std::filesystem::path> folder_;
    int count_ = 0;
    std::vector<std::filesystem::path> files_;
    bool exported_ = false;
};
