#pragma once

#include "capture/take_hold.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The files the session makes in its work folder, known by their names: takes ("take-<seconds since the
// epoch>.caf", and "take-<seconds>-<n>.caf" for the n-th take started in the same second), the marks
// beside a take of what became of it ("<take>.exported", "<take>.songless"), and preview renders
// ("preview-<process>.wav", ".preview-<process>-<n>.wav", of one running program each; "preview.wav" and
// ".preview-<n>.wav" of older versions). Nothing else there is ever touched.
namespace WorkFolderFiles {

// The name of the `nth` take started at `secondsSinceEpoch` (the first has no number).
std::string takeName(int64_t secondsSinceEpoch, int nth = 1);

// The preview files of this running program: the one that plays, and the `nth` render.
std::string previewName();
std::string renderName(uint64_t nth);

struct LastTake {
    std::shared_ptr<const TakeHold> hold; // held while it is offered
    double seconds = 0;                   // its length
    bool exported = false;                // its songs were exported
    const std::filesystem::path& file() const { return hold->file(); }
};

// Tidies what earlier runs left in `workDir`: removes the previews of programs no longer running, the
// takes that gave no song, and all takes but the newest one that holds sound, which is returned, held. A
// take held by this program or another (recorded, reviewed, opened) is neither offered nor removed, and
// anything not a regular file is left alone.
std::optional<LastTake> tidy(const std::filesystem::path& workDir);

// Remembers beside a take of the work folder that its songs were exported, or that it held none.
void markExported(const std::filesystem::path& take);
void markSongless(const std::filesystem::path& take);

// Removes a take of the work folder with its marks, unless something holds it.
void removeTake(const std::filesystem::path& take);

} // namespace WorkFolderFiles
