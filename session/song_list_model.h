#pragma once

#include "capture/dropout.h"
#include "session/song.h"

#include <QAbstractListModel>
#include <QList>
#include <functional>
#include <vector>

// The session's songs as a list model for the review screen. Rows are matched by id when the list
// changes, so a view keeps the state of the rows that stay. A name, an artist or an album written through
// the model changes the song in the session.
class SongListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        StartRole,
        EndRole,
        SecondsRole,
        DropoutSecondsRole, // a QList<double>, which the row takes as a list<real>
        ArtistRole,
        AlbumRole,
        MarkedRole,   // a now-playing mark named the song
        CoverRole,    // its artwork as a data URL; empty when none
        FileNameRole, // the name its export will give it, below the export folder
    };
    Q_ENUM(Role)

    using Edit = std::function<void(const QUuid& id, const std::function<void(Song&)>& change)>;

    explicit SongListModel(Edit edit, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows in step with the session's list; `sampleRate` turns frames into seconds.
    void update(const QList<Song>& songs, double sampleRate);
    // Where the take holds silence for lost frames: each row gives the dropouts within its song.
    void setDropouts(std::vector<Dropout> dropouts);
    // The names the songs' export will give them, in the order of the rows.
    void setFileNames(QStringList names);

  private:
    void changeRows(const QList<Song>& songs);
    QList<double> dropoutSeconds(const Song& song) const;
    static QString coverUrl(const Song& song);

    Edit edit_;
    QList<Song> songs_;
    double sampleRate_ = 48000;
    std::vector<Dropout> dropouts_;
    QStringList fileNames_;
};
