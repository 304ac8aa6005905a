/*
 * Builds the command lines that make tagged silent files with ffmpeg and play them in mpv. The
 * output mpv plays to is chosen at each start from the environment as it is then. startMpv passes
 * on the plugin's path without looking at it, so a caller first asks mpvMprisPlugin whether there
 * is one.
 */
#include "support/media_player.h"

#include "support/run_program.h"

#include <cstdlib>
#include <stdexcept>

namespace {

bool pipeWireRuns() {
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const char* folder = std::getenv(variable);
        std::error_code error;
        // The error code keeps is_socket from throwing; a folder that can't be read counts as one
        // without a server, and the next variable is tried.
        if (folder && *folder &&
            std::filesystem::is_socket(std::filesystem::path(folder) / "pipewire-0", error))
            return true;
    }
    return false;
}

} // namespace

std::filesystem::path mpvMprisPlugin() {
    const std::filesystem::path plugin = "/etc/mpv/scripts/mpris.so";
    std::error_code error;
    return std::filesystem::exists(plugin, error) ? plugin : std::filesystem::path();
}

void writeTaggedSilence(const std::filesystem::path& file, double seconds, const std::string& title,
                        const std::string& artist, const std::string& album) {
    // The anullsrc source never ends by itself, so -t sets the length. With -nostdin ffmpeg can't
    // ask about a file that exists, so -y overwrites it.
    const auto result = runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                                    "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t",
                                    std::to_string(seconds), "-metadata", "title=" + title, "-metadata",
                                    "artist=" + artist, "-metadata", "album=" + album, file.string()});
    if (result.status != 0) throw std::runtime_error("ffmpeg failed: " + result.err);
}

std::unique_ptr<BackgroundProgram> startMpv(const std::vector<std::filesystem::path>& files, bool paused) {
    // --no-config also keeps mpv from loading its scripts folder, so the plugin is named.
    std::vector<std::string> command{"mpv",
                                     "--no-config",
                                     "--no-terminal",
                                     "--idle=no",
                                     "--no-video",
                                     "--gapless-audio=yes",
                                     "--script=" + mpvMprisPlugin().string(),
                                     pipeWireRuns() ? "--ao=pipewire" : "--ao=null"};
    if (paused) command.push_back("--pause");
    // After this, mpv takes a name that begins with a dash as a file, not an option.
    command.push_back("--");
    for (const auto& file : files) command.push_back(file.string());
    return std::make_unique<BackgroundProgram>(command);
}
