#pragma once

#include "nowplaying/title_mark.h"

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

// One piece of a take: frames [start, end) of the take file, under a name the user may change.
struct Song {
    QUuid id = QUuid::createUuid(); // fixed at creation
    QString name;
    // Whom and on what it is, as the user left it: at first the now-playing mark's, empty when unknown.
    QString artist{};
    QString album{};
    int64_t start = 0;
    int64_t end = 0;
    // The now-playing mark the analysis named the song after; it keeps giving the artwork after a rename.
    // None when no mark covered the song.
    std::optional<TitleMark> namedBy;

    bool operator==(const Song&) const = default;
};

Q_DECLARE_METATYPE(Song)
