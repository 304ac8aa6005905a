#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <cstdint>

// One piece of a take: frames [start, end) of the take file, under a name the user may change.
struct Song {
    QUuid id = QUuid::createUuid(); // fixed at creation
    QString name;
    int64_t start = 0;
    int64_t end = 0;

    bool operator==(const Song&) const = default;
};

Q_DECLARE_METATYPE(Song)
