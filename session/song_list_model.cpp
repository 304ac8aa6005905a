#include "session/song_list_model.h"

#include <QSet>
#include <algorithm>
#include <utility>

SongListModel::SongListModel(Edit edit, QObject* parent)
    : QAbstractListModel(parent), edit_(std::move(edit)) {}

int SongListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(songs_.size());
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Song& song = songs_[index.row()];
    switch (role) {
    case IdRole:
        return song.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case NameRole:
        return song.name;
    case StartRole:
        return QVariant::fromValue<qint64>(song.start);
    case EndRole:
        return QVariant::fromValue<qint64>(song.end);
    case SecondsRole:
        return static_cast<double>(song.end - song.start) / sampleRate_;
    case DropoutSecondsRole:
        return QVariant::fromValue(dropoutSeconds(song));
    case ArtistRole:
        return song.artist;
    case AlbumRole:
        return song.album;
    case MarkedRole:
        return song.namedBy.has_value();
    case CoverRole:
        return coverUrl(song);
    case FileNameRole:
        return index.row() < fileNames_.size() ? fileNames_[index.row()] : QString();
    default:
        return {};
    }
}

bool SongListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    using TextField = QString Song::*;
    TextField field = nullptr;
    switch (role) {
    case NameRole:
        field = &Song::name;
        break;
    case ArtistRole:
        field = &Song::artist;
        break;
    case AlbumRole:
        field = &Song::album;
        break;
    default:
        return false;
    }
    // The session changes the song and hands the new list back through update().
    edit_(songs_[index.row()].id, [field, text = value.toString()](Song& song) { song.*field = text; });
    return true;
}

Qt::ItemFlags SongListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> SongListModel::roleNames() const {
    return {{IdRole, "id"},         {NameRole, "name"},        {StartRole, "start"},
            {EndRole, "end"},       {SecondsRole, "seconds"},  {DropoutSecondsRole, "dropoutSeconds"},
            {ArtistRole, "artist"}, {AlbumRole, "album"},      {MarkedRole, "marked"},
            {CoverRole, "cover"},   {FileNameRole, "fileName"}};
}

void SongListModel::update(const QList<Song>& songs, double sampleRate) {
    if (sampleRate != sampleRate_ && !songs_.isEmpty()) {
        sampleRate_ = sampleRate;
        emit dataChanged(index(0), index(static_cast<int>(songs_.size()) - 1),
                         {SecondsRole, DropoutSecondsRole});
    }
    sampleRate_ = sampleRate;
    changeRows(songs);
}

void SongListModel::setDropouts(std::vector<Dropout> dropouts) {
    if (dropouts == dropouts_) return;
    dropouts_ = std::move(dropouts);
    if (!songs_.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(songs_.size()) - 1), {DropoutSecondsRole});
}

// Only the rows whose name changed: a keystroke in a title renames one file, not every row.
void SongListModel::setFileNames(QStringList names) {
    const QStringList old = std::exchange(fileNames_, std::move(names));
    for (int row = 0; row < songs_.size(); ++row)
        if (old.value(row) != fileNames_.value(row)) emit dataChanged(index(row), index(row), {FileNameRole});
}

// The picture travels inside its URL: the player's file may be gone or show another song by now.
QString SongListModel::coverUrl(const Song& song) {
    if (!song.namedBy || !song.namedBy->cover) return {};
    const CoverArt& cover = *song.namedBy->cover;
    const QByteArray bytes =
        QByteArray::fromRawData(cover.bytes.data(), static_cast<qsizetype>(cover.bytes.size()));
    return QStringLiteral("data:image/%1;base64,")
               .arg(cover.type == CoverArt::Type::png ? QStringLiteral("png") : QStringLiteral("jpeg")) +
           QString::fromLatin1(bytes.toBase64());
}

// Times from the song's own start, where a listener finds them in its exported file; a dropout that
// began before the song counts from the song's first frame.
QList<double> SongListModel::dropoutSeconds(const Song& song) const {
    QList<double> seconds;
    for (const Dropout& dropout : dropouts_)
        if (dropout.frame < song.end && dropout.frame + dropout.frames > song.start)
            seconds.append(static_cast<double>(std::max(dropout.frame, song.start) - song.start) /
                           sampleRate_);
    return seconds;
}

// Removes the rows whose ids left, inserts the new ones where they stand, and refreshes the rest. Edits
// keep the order of the songs that stay; a list that reorders them is taken as a whole new list.
void SongListModel::changeRows(const QList<Song>& songs) {
    QSet<QUuid> newIds;
    for (const Song& song : songs) newIds.insert(song.id);
    QList<QUuid> kept;
    for (const Song& song : songs_)
        if (newIds.contains(song.id)) kept.append(song.id);
    QList<QUuid> keptInNewOrder;
    QSet<QUuid> oldIds;
    for (const Song& song : songs_) oldIds.insert(song.id);
    for (const Song& song : songs)
        if (oldIds.contains(song.id)) keptInNewOrder.append(song.id);
    if (kept != keptInNewOrder) {
        beginResetModel();
        songs_ = songs;
        endResetModel();
        return;
    }
    for (int row = static_cast<int>(songs_.size()) - 1; row >= 0; --row) {
        if (newIds.contains(songs_[row].id)) continue;
        beginRemoveRows({}, row, row);
        songs_.removeAt(row);
        endRemoveRows();
    }
    for (int row = 0; row < songs.size(); ++row) {
        if (row < songs_.size() && songs_[row].id == songs[row].id) {
            if (!(songs_[row] == songs[row])) {
                songs_[row] = songs[row];
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        songs_.insert(row, songs[row]);
        endInsertRows();
    }
}
