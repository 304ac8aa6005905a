#pragma once

#include "audio/name_template.h"
#include "session/song.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <filesystem>
#include <vector>

// The moment the take was recorded: its file was last written when the recording ended, also for a take
// opened from disk. `otherwise` when the file does not say.
QDateTime recordedAt(const std::filesystem::path& take, const QDateTime& otherwise);

// What the template can name song `track` (from 1) of a take recorded at `recorded` by: the name the user
// left it under and the artist and album the user left it with.
AudioIO::NameFields nameFields(const Song& song, int track, const QDateTime& recorded);

// Where each song goes below the export folder, in their order.
std::vector<AudioIO::NamePath> songPaths(const QList<Song>& songs, const AudioIO::NameTemplate& nameTemplate,
                                         const QDateTime& recorded);
