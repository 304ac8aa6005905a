/*
 * Works out when a take was recorded and what path each of its songs gets on export. The fields of
 * a song, its number and that time go through the name template, one path for one song.
 */
#include "session/song_names.h"

#include <QFileInfo>

QDateTime recordedAt(const std::filesystem::path& take, const QDateTime& otherwise) {
    // A file that is not there has no valid time, which leads to the fallback.
    const QDateTime written = QFileInfo(QString::fromStdString(take.string())).lastModified();
    return written.isValid() ? written : otherwise;
}

AudioIO::NameFields nameFields(const Song& song, int track, const QDateTime& recorded) {
    // A take written on 5 March 2024 at 21:07 gives 2024-03-05 and 2107.
    return {.track = track,
            .title = song.name.toStdString(),
            .artist = song.artist.toStdString(),
            .album = song.album.toStdString(),
            .date = recorded.date().toString(Qt::ISODate).toStdString(),
            .time = recorded.time().toString(QStringLiteral("HHmm")).toStdString()};
}

std::vector<AudioIO::NamePath> songPaths(const QList<Song>& songs, const AudioIO::NameTemplate& nameTemplate,
                                         const QDateTime& recorded) {
    std::vector<AudioIO::NamePath> paths;
    // Index i of the result belongs to song i, which the export relies on.
    for (qsizetype i = 0; i < songs.size(); ++i)
        paths.push_back(nameTemplate.path(nameFields(songs[i], static_cast<int>(i + 1), recorded)));
    return paths;
}
