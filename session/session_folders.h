#pragma once

#include <filesystem>

// Where the session keeps its files.
namespace SessionFolders {

// The default export base folder: the user's XDG music folder ("XDG_MUSIC_DIR" in user-dirs.dirs of
// $XDG_CONFIG_HOME, default ~/.config), else "Music" in the home folder; then "Tidemark". Not created.
std::filesystem::path musicDir();

// The folder for take and preview files: $XDG_CACHE_HOME/Orvane-Tidemark, default
// ~/.cache/Orvane-Tidemark, private to the user (mode 0700). Created when missing; a failure to create it
// is left to the first file written there.
std::filesystem::path workDir();

} // namespace SessionFolders
