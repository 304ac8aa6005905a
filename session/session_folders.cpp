#include "session/session_folders.h"

#include "strings/regular_file.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace SessionFolders {

namespace {

// $HOME as every desktop program takes it, the password database only when it is unset.
std::filesystem::path homeDir() {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// An XDG base folder from its variable, which counts only when it holds an absolute path.
std::filesystem::path baseDir(const char* variable, const char* homeRelativeDefault) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return homeDir() / homeRelativeDefault;
}

// The value of `XDG_MUSIC_DIR="..."` in user-dirs.dirs: a quoted absolute path or one that starts with
// "$HOME/", as xdg-user-dirs writes it. Anything else in the file is ignored. The file is a few hundred
// bytes; one that is no regular file (a FIFO would block a plain read forever) or is larger than any real
// one counts as missing.
std::optional<std::filesystem::path> xdgMusicDir() {
    constexpr size_t largestUserDirsFile = 1 << 20;
    const auto text =
        readSmallFile(baseDir("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs", largestUserDirsFile);
    if (!text) return std::nullopt;
    const std::string prefix = "XDG_MUSIC_DIR=\"";
    std::optional<std::filesystem::path> found;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(prefix) || line.size() < prefix.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // The file's shell quoting: a backslash keeps the character after it.
        std::string path;
        for (size_t i = 0; i < value.size(); ++i)
            path.push_back(value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i]);
        if (path.starts_with("$HOME/"))
            found = homeDir() / path.substr(6);
        else if (path == "$HOME")
            found = homeDir();
        else if (path.starts_with("/"))
            found = path;
    }
    return found;
}

} // namespace

std::filesystem::path musicDir() {
    return xdgMusicDir().value_or(homeDir() / "Music") / "Tidemark";
}

std::filesystem::path workDir() {
    const std::filesystem::path cache = baseDir("XDG_CACHE_HOME", ".cache");
    std::error_code ignored;
    std::filesystem::create_directories(cache, ignored);
    const std::filesystem::path dir = cache / "Orvane-Tidemark";
    mkdir(dir.c_str(), 0700);
    return dir;
}

} // namespace SessionFolders
