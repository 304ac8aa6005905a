#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The files the session makes in its work folder, known by their names: takes ("take-<seconds since the
// epoch>.caf") and preview renders (".preview-<n>.wav", "preview.wav"). Nothing else there is ever
// touched.
namespace WorkFolderFiles {

// The name of a take started at `secondsSinceEpoch`.
std::string takeName(int64_t secondsSinceEpoch);

struct LastTake {
    std::filesystem::path file;
    double seconds = 0; // its length
};

// Tidies what earlier runs left in `workDir`: removes their preview files and all their takes but the
// newest one that holds sound, which is returned. A take another running program still records is left
// alone, and so is anything not a regular file.
std::optional<LastTake> tidy(const std::filesystem::path& workDir);

} // namespace WorkFolderFiles
