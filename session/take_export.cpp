#include "session/take_export.h"

#include "audio/cover_art.h"
#include "audio/export_size.h"
#include "audio/song_render.h"
#include "audio/song_tags.h"
#include "session/disk_space.h"
#include "session/export_names.h"
#include "session/move_without_replacing.h"
#include "session/session_folders.h"
#include "session/song_names.h"
#include "session/task_pool.h"
#include "session/user_settings.h"
#include "strings/l.h"

#include <cstdlib>
#include <system_error>

namespace {

// The words a user can act on: the system's for a file-system error ("Permission denied"), the
// library's own for the others.
std::string describe(const std::exception& error) {
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return fileSystem->code().message();
    return error.what();
}

// What the song's file says about it: the name, the artist and the album the user left it with, and the
// artwork of the now-playing mark the name came from, also after a rename. The artwork is the picture the
// mark holds: the player's file may be gone or show another song by now.
SongTags tagsOf(const Song& song, int track, int trackCount, const std::string& day) {
    SongTags tags{.title = song.name.toStdString(),
                  .artist = song.artist.toStdString(),
                  .album = song.album.toStdString(),
                  .track = track,
                  .trackCount = trackCount,
                  .date = day};
    if (song.namedBy && song.namedBy->cover) tags.cover = *song.namedBy->cover;
    return tags;
}

} // namespace

std::filesystem::path TakeExport::baseFolder(const QString& base) {
    if (!base.isEmpty()) return base.toStdString();
    if (const char* variable = std::getenv("TIDEMARK_EXPORT_DIR")) return variable;
    return SessionFolders::musicDir();
}

TakeExport::TakeExport(TaskPool& pool, Desktop* desktop, std::function<QDateTime()> now,
                       DiskSpace::FreeSpace freeSpace, const UserSettings& settings, QObject* parent)
    : QObject(parent), pool_(pool), desktop_(desktop), now_(std::move(now)), freeSpace_(std::move(freeSpace)),
      settings_(settings) {}

void TakeExport::start(const QString& base, const std::filesystem::path& take, const QList<Song>& songs,
                       double sampleRate) {
    const QDateTime now = now_();
    const auto target = baseFolder(base) / now.toString(QStringLiteral("yyyy-MM-dd HHmm")).toStdString();
    const AudioIO::NameTemplate nameTemplate(settings_.fileNames().toStdString());
    if (nameTemplate.problem()) {
        emit failed(QString::fromStdString(
            L::format(L::s(K::exportFailed), AudioIO::describe(*nameTemplate.problem()))));
        return;
    }
    const QDateTime recorded = recordedAt(take, now);
    setProgress(0);
    pool_.run([this, take, target, songs, sampleRate,
               day = recorded.date().toString(Qt::ISODate).toStdString(),
               paths = songPaths(songs, nameTemplate, recorded), mastering = settings_.mastering(),
               format = settings_.format()] {
        try {
            std::filesystem::create_directories(target);
            ExportNames names(target, std::string(exportFormatRow(format).extension));
            std::vector<std::filesystem::path> files;
            ChannelBuffer song;
            for (qsizetype i = 0; i < songs.size(); ++i) {
                const Song& entry = songs[i];
                std::string name = names.claim(paths[static_cast<size_t>(i)]);
                const SongTags tags =
                    tagsOf(entry, static_cast<int>(i + 1), static_cast<int>(songs.size()), day);
                renderSongToFile(take, entry.start, entry.end, sampleRate, mastering, format,
                                 names.part(name), song, &tags);
                // The file is complete, tags and all, before it takes its name, and it never takes a name
                // that is there: not a file of an earlier export, nor of one running at the same time.
                while (!moveWithoutReplacing(names.part(name), names.file(name))) {
                    const std::string next = names.claim(paths[static_cast<size_t>(i)]);
                    // Over the empty part file that claim() made for the next name: ours.
                    std::filesystem::rename(names.part(name), names.part(next));
                    name = next;
                }
                files.push_back(names.file(name));
                pool_.post([this, done = static_cast<double>(i + 1) / static_cast<double>(songs.size())] {
                    setProgress(done);
                });
            }
            pool_.post([this, target, files = std::move(files)] {
                folder_ = target;
                count_ = static_cast<int>(files.size());
                files_ = files;
                setExported(true);
                emit finished();
            });
        } catch (const std::exception& error) {
            pool_.post([this, text = describe(error)] {
                emit failed(QString::fromStdString(L::format(L::s(K::exportFailed), text)));
            });
        }
    });
}

QString TakeExport::roomShortfall(const QString& base, const QList<Song>& songs, double sampleRate) const {
    const ExportFormat format = settings_.format();
    uint64_t needed = 0;
    for (const Song& song : songs)
        needed += AudioIO::exportedSizeBound(
            format, song.end - song.start, sampleRate,
            song.namedBy && song.namedBy->cover ? song.namedBy->cover->bytes.size() : 0);
    const auto available = freeSpace_(baseFolder(base));
    if (!available || needed <= *available) return {};
    constexpr uint64_t megabyte = 1000000;
    const auto megabytes = static_cast<int64_t>((needed + megabyte - 1) / megabyte);
    return QString::fromStdString(L::format(L::s(K::exportNoRoom), megabytes));
}

void TakeExport::forgetTake() {
    setExported(false);
    forgetFolder();
}

void TakeExport::forgetFolder() {
    folder_.reset();
    files_.clear();
}

void TakeExport::revealFolder() {
    if (folder_ && desktop_) desktop_->revealFolder(*folder_);
}

void TakeExport::openMusicFolder() {
    const auto folder = SessionFolders::musicDir();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (desktop_) desktop_->openFolder(folder);
}

void TakeExport::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
}

void TakeExport::setExported(bool on) {
    if (on == exported_) return;
    exported_ = on;
    emit exportedChanged();
}
