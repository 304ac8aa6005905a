/*
 * Finds names for an export's songs that clash neither with each other nor with what their folder
 * holds. firstFree() tries candidates in turn, notes each in used_, and asks its caller's function
 * whether the name is taken elsewhere. claim() answers from a listing of the folder and by
 * creating the part file, which stays behind as the claim; planned() always answers no and leaves
 * the disk alone. Because used_ lives in the object, one object has to serve a whole export.
 */
#include "session/export_names.h"

#include "audio/audio_io.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// The longest file name Linux file systems take, in bytes.
constexpr size_t longestFileName = 255;

QString lowerCase(const std::string& name) {
    return QString::fromStdString(name).toLower();
}

QSet<QString> lowerCaseNamesIn(const std::filesystem::path& folder) {
    QSet<QString> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(lowerCase(entry.path().filename()));
    return names;
}

// False when something is already there, whatever it is.
bool createNew(const std::filesystem::path& file) {
    // O_EXCL makes the check and the creation one step, so of two processes asking for the same
    // name only one gets it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) return false;
    if (fd < 0)
        throw std::filesystem::filesystem_error("cannot create", file,
                                                std::error_code(errno, std::generic_category()));
    ::close(fd);
    return true;
}

} // namespace

ExportNames::ExportNames(std::filesystem::path folder, std::string extension)
    : folder_(std::move(folder)), extension_(std::move(extension)) {}

std::string ExportNames::firstFree(const AudioIO::NamePath& path,
                                   const std::function<bool(const std::string&)>& taken) {
    std::string folders;
    for (const std::string& folder : path.folders) folders.append(folder).append("/");
    // The part file is the longest form of a name.
    const size_t room = longestFileName - part("").filename().string().size();
    for (int n = 1;; ++n) {
        std::string number;
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on " " + std::to_string(n).
        if (n > 1) number.append(" ").append(std::to_string(n));
        std::string name = folders;
        // The number's bytes come off the room first, so a long title is shortened and the number
        // stays whole. With the extension "flac" the part form adds 11 bytes, which leaves 244 for
        // a plain name and 242 before " 2".
        name.append(AudioIO::safeName(path.name, room - number.size())).append(number);
        // The folders are part of the compared text, so equal titles in different folders do not
        // clash.
        const QString lower = lowerCase(name);
        if (used_.contains(lower)) continue;
        // Noted before `taken` is asked: a name refused there is not tried again for a later song.
        used_.insert(lower);
        if (!taken(name)) return name;
    }
}

std::string ExportNames::claim(const AudioIO::NamePath& path) {
    std::filesystem::path songFolder = folder_;
    for (const std::string& name : path.folders) songFolder /= name;
    std::filesystem::create_directories(songFolder);
    // Listed after the folders are made, since iterating a missing folder throws. The listing
    // finds names that differ only in case, which creating a file would miss on a case-sensitive
    // file system.
    const QSet<QString> inFolder = lowerCaseNamesIn(songFolder);
    return firstFree(path, [&](const std::string& name) {
        // The creation comes last because it leaves a file: it runs only for a name that passed
        // both lookups, and it catches a part file that appeared since the listing.
        return inFolder.contains(lowerCase(file(name).filename())) ||
               inFolder.contains(lowerCase(part(name).filename())) || !createNew(part(name));
    });
}

std::filesystem::path ExportNames::file(const std::string& name) const {
    // The extension is added as text, so a dot in a title survives: "No. 5" becomes "No. 5.flac".
    return folder_ / (name + "." + extension_);
}

std::filesystem::path ExportNames::part(const std::string& name) const {
    const std::filesystem::path inFolder(name);
    // Appended piece by piece, as above.
    std::string hidden(".");
    // "Artist/03 Title" with "flac" becomes "Artist/.03 Title.part.flac", in the same folder as
    // the finished file.
    hidden.append(inFolder.filename().string()).append(".part.").append(extension_);
    return folder_ / inFolder.parent_path() / hidden;
}

std::vector<std::string> ExportNames::planned(const std::vector<AudioIO::NamePath>& paths,
                                              const std::string& extension) {
    // The extension is needed here too: part() measures with it, so names are cut at the same
    // length as in claim().
    ExportNames names({}, extension);
    std::vector<std::string> planned;
    for (const AudioIO::NamePath& path : paths)
        planned.push_back(names.firstFree(path, [](const std::string&) { return false; }) + "." + extension);
    return planned;
}
