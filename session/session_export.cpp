// Export: every song of the review list written as its own file into a new dated folder, one song in
// memory at a time, each through a hidden part file renamed into place.

#include "audio/audio_io.h"
#include "session/export_names.h"
#include "session/session.h"
#include "session/song_render.h"
#include "strings/l.h"

#include <cstdlib>
#include <system_error>

namespace {

// The words a user can act on: the system's for a file-system error ("Permission denied"), the
// library's own for the others.
std::string describe(const std::exception& error) {
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return fileSystem->code().message();
    return error.what();
}

std::filesystem::path exportBase(const QString& folder) {
    if (!folder.isEmpty()) return folder.toStdString();
    if (const char* variable = std::getenv("TIDEMARK_EXPORT_DIR")) return variable;
    return Session::musicDir();
}

// True when both paths name one existing file (links and other spellings included).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code missing;
    return std::filesystem::equivalent(a, b, missing);
}

} // namespace

void Session::exportTo(const QString& folder) {
    if (phase_ != Phase::review || !takeURL_ || songs_.isEmpty()) return;
    stopPreview();
    const auto target =
        exportBase(folder) / services_.now().toString(QStringLiteral("yyyy-MM-dd HHmm")).toStdString();
    setPhaseValue(Phase::exporting);
    setProgress(0);

    runInBackground(
        [this, take = *takeURL_, target, songs = songs_, fs = fs_, settings = settings_, format = format_] {
            try {
                std::filesystem::create_directories(target);
                ExportNames names;
                const std::string extension(rawValue(format));
                ChannelBuffer song;
                for (qsizetype i = 0; i < songs.size(); ++i) {
                    const Song& entry = songs[i];
                    const QString safe = QString::fromStdString(AudioIO::safeName(entry.name.toStdString()));
                    std::string name = names.claim(safe).toStdString();
                    // An export replaces an earlier one's file of the same name, but never the take itself:
                    // a file opened for review may stand in this very folder.
                    while (sameFile(target / (name + "." + extension), take))
                        name = names.claim(safe).toStdString();
                    const auto part = target / ("." + name + ".part." + extension);
                    renderSongToFile(take, entry.start, entry.end, fs, settings, format, part, song);
                    // A rename replaces the final file at once: the user never has neither the old nor the
                    // new.
                    std::filesystem::rename(part, target / (name + "." + extension));
                    post([this, done = static_cast<double>(i + 1) / static_cast<double>(songs.size())] {
                        setProgress(done);
                    });
                }
                post([this, target, count = static_cast<int>(songs.size())] {
                    setExportedDir(target);
                    setExportedCount(count);
                    setExported(true);
                    setPhaseValue(Phase::done);
                });
            } catch (const std::exception& error) {
                post([this, text = describe(error)] {
                    setMessage(QString::fromStdString(L::format(L::s(K::exportFailed), text)));
                    setPhaseValue(Phase::review);
                });
            }
        });
}

void Session::revealExport() {
    if (exportedDir_ && services_.desktop) services_.desktop->revealFolder(*exportedDir_);
}

void Session::openMusicFolder() {
    const auto folder = musicDir();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (services_.desktop) services_.desktop->openFolder(folder);
}
