#pragma once

#include "audio/name_template.h"

#include <QSet>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The file names of one export into one folder. A song takes the name its path gives, or, where that is
// taken, the name with " 2", " 3", ... after it: taken by an earlier song of this export, or by a file
// already in its folder (another export of the same minute, the user's own, one being written right now).
// Names are compared in lower case (Unicode's, so "Ä" and "ä" collide as "A" and "a" do), as the file
// systems of music players and other computers compare them. Each name fits the file system's 255 bytes
// also in its part file's form.
class ExportNames {
  public:
    ExportNames(std::filesystem::path folder, std::string extension);

    // A free name for a song that goes to `path`, without the extension, its folders before it ("Artist/
    // Album/03 Title"). Its folders are made and its part file is created, empty, by this call, so that no
    // other export into the folder at the same time can take the name. Throws
    // std::filesystem::filesystem_error when the folder takes no file.
    std::string claim(const AudioIO::NamePath& path);

    // Where a claimed name's song ends up, and the hidden file it is written to until it is whole.
    std::filesystem::path file(const std::string& name) const;
    std::filesystem::path part(const std::string& name) const;

    // The names, extension and all, that songs going to `paths` take in an empty folder, in their order:
    // what an export will name them.
    static std::vector<std::string> planned(const std::vector<AudioIO::NamePath>& paths,
                                            const std::string& extension);

  private:
    // The first name for `path` that no earlier song of this export took and that `taken` leaves.
    std::string firstFree(const AudioIO::NamePath& path,
                          const std::function<bool(const std::string&)>& taken);

    std::filesystem::path folder_;
    std::string extension_;
    QSet<QString> used_; // lower case
};
