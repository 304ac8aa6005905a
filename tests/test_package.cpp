#include "support/run_program.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

// The Debian package built from this build (the test Package.Builds makes it into PACKAGE_DIR), read
// back by Debian's own tools, installed by dpkg into a root of its own and removed again.
namespace {

std::filesystem::path builtPackage() {
    if (!std::filesystem::is_directory(PACKAGE_DIR))
        throw std::runtime_error(PACKAGE_DIR " does not exist: the test Package.Builds makes it");
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(PACKAGE_DIR))
        if (entry.path().extension() == ".deb") found.push_back(entry.path());
    if (found.size() != 1)
        throw std::runtime_error(std::to_string(found.size()) + " packages in " PACKAGE_DIR ", one expected");
    return found.front();
}

struct Entry {
    std::string mode;  // as ls shows it: "-rw-r--r--"
    std::string owner; // "root/root"
};

// The package's files by path ("./usr/bin/tidemark"), as dpkg-deb lists them.
std::map<std::string, Entry> contents(const std::filesystem::path& package) {
    const auto listing = runProgram({"dpkg-deb", "--contents", package.string()});
    if (listing.status != 0) throw std::runtime_error("dpkg-deb --contents failed: " + listing.err);
    std::map<std::string, Entry> entries;
    for (const auto& line : linesOf(listing.out)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        fields >> mode >> owner >> size >> date >> time >> path;
        entries[path] = {mode, owner};
    }
    return entries;
}

std::string field(const std::filesystem::path& package, const std::string& name) {
    const auto result = runProgram({"dpkg-deb", "--field", package.string(), name});
    return result.status == 0 ? result.out.substr(0, result.out.find_last_not_of('\n') + 1) : std::string();
}

// Every file and folder under `root`, relative to it.
std::vector<std::string> everythingUnder(const std::filesystem::path& root) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(Package, LintianFindsNothingToFix) {
    const auto result = runProgram({"lintian", "--fail-on", "error,warning", builtPackage().string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(Package, HoldsEachFileInItsStandardPlaceWithItsMode) {
    const auto entries = contents(builtPackage());
    const std::string executable = "-rwxr-xr-x", readable = "-rw-r--r--";
    const struct {
        std::string path;
        std::string mode;
    } cases[] = {
        {"./usr/bin/tidemark", executable},
        // Loaded by the program, never run: Debian wants libraries without the executable bit.
        {"./usr/" MODULE_INSTALL_DIR "/libtidemark_ffmpeg.so", readable},
        {"./usr/" MODULE_INSTALL_DIR "/libtidemark_service_modes.so", readable},
        {"./usr/" MODULE_INSTALL_DIR "/libtidemark_window.so", readable},
        {"./usr/share/applications/com.orvane.Tidemark.desktop", readable},
        {"./usr/share/dbus-1/services/com.orvane.Tidemark.service", readable},
        {"./usr/share/metainfo/com.orvane.Tidemark.metainfo.xml", readable},
        {"./usr/share/icons/hicolor/scalable/apps/com.orvane.Tidemark.svg", readable},
        {"./usr/share/man/man1/tidemark.1.gz", readable},
        {"./usr/share/doc/tidemark/copyright", readable},
        {"./usr/share/doc/tidemark/changelog.Debian.gz", readable},
    };
    for (const auto& c : cases) {
        const auto found = entries.find(c.path);
        ASSERT_NE(found, entries.end()) << c.path << " is not in the package";
        EXPECT_EQ(found->second.mode, c.mode) << c.path;
    }
    for (const auto& [path, entry] : entries) {
        EXPECT_EQ(entry.owner, "root/root") << path;
        EXPECT_TRUE(path == "./" || path.starts_with("./usr/")) << path << " lies outside /usr";
    }
}

TEST(Package, NamesItselfAfterTheProjectAndTakesItsDependenciesFromTheLibraries) {
    const auto package = builtPackage();
    EXPECT_EQ(field(package, "Package"), "tidemark");
    EXPECT_EQ(field(package, "Version"), PROJECT_VERSION "-1");
    EXPECT_EQ(field(package, "Section"), "sound");
    EXPECT_EQ(package.filename().string().find("tidemark_" PROJECT_VERSION "-1_"), 0u) << package;

    // dpkg-shlibdeps names each library package with the least version that has every symbol used; the
    // FFmpeg libraries come from their module, Qt and PipeWire from the modes' and the window's, the rest
    // from the program.
    const auto depends = field(package, "Depends");
    for (const std::string library :
         {"libc6 (>= ", "libstdc++6 (>= ", "libqt6core6 (>= ", "libqt6gui6 (>= ", "libqt6quick6 (>= ",
          "libqt6dbus6 (>= ", "libpipewire-0.3-0 (>= ", "libsndfile1 (>= ", "libicu", "libavformat",
          "libavcodec", "libswresample", "libavutil"}) {
        // Debian 13 names the libraries whose time became 64 bits with "t64" (libqt6core6t64).
        const std::string t64 =
            library.ends_with(" (>= ") ? library.substr(0, library.size() - 5) + "t64 (>= " : "";
        EXPECT_TRUE(depends.find(library) != std::string::npos ||
                    (!t64.empty() && depends.find(t64) != std::string::npos))
            << library << " missing from: " << depends;
    }
    // What the window loads by name, which no library lists.
    for (const std::string module :
         {"qml6-module-qtquick-controls", "qml6-module-qtquick-layouts", "qml6-module-qtquick-shapes"})
        EXPECT_NE(depends.find(module), std::string::npos) << module << " missing from: " << depends;
}

// A root with nothing but dpkg's own database, so that dpkg itself installs and removes the package; the
// program then runs from there on this system's libraries.
TEST(Package, InstalledByDpkgPassesItsSelfTestAndRemovesWithoutATrace) {
    TempDir root;
    const auto database = root / "var/lib/dpkg";
    for (const auto* folder : {"info", "updates", "triggers"})
        std::filesystem::create_directories(database / folder);
    writeBytes(database / "status", "");
    writeBytes(database / "available", "");
    const std::vector<std::string> dpkg = {"dpkg", "--root=" + root.path().string(), "--log=/dev/null",
                                           "--force-depends", "--force-not-root"};

    auto install = dpkg;
    install.insert(install.end(), {"--install", builtPackage().string()});
    const auto installed = runProgram(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

    // The self-test exports M4A too, so it passes only when the program finds its FFmpeg module
    // where the package put it.
    const auto program = root / "usr/bin/tidemark";
    const auto selfTest = runProgram({program.string(), "--selftest"});
    EXPECT_EQ(selfTest.status, 0) << selfTest.out;
    EXPECT_NE(selfTest.out.find("SELFTEST OK"), std::string::npos) << selfTest.out;
    // The window too is a module the program finds where the package put it.
    TempDir home;
    const auto shots = home / "shots";
    const auto shot = runProgram(
        {program.string(), "--lang", "en", "--shot", shots.string()},
        {{"XDG_CONFIG_HOME", (home / "config").string()}, {"XDG_CACHE_HOME", (home / "cache").string()}});
    EXPECT_EQ(shot.status, 0) << shot.out << shot.err;
    EXPECT_TRUE(std::filesystem::exists(shots / "5-done-en.png")) << shot.out;

    auto remove = dpkg;
    remove.insert(remove.end(), {"--remove", "tidemark"});
    const auto removed = runProgram(remove);
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    // Nothing is left but dpkg's database, which keeps no record of the package either.
    auto left = everythingUnder(root.path());
    std::erase_if(left, [](const std::string& path) {
        return path.starts_with("var/lib/dpkg/") && !path.starts_with("var/lib/dpkg/info/tidemark.");
    });
    EXPECT_EQ(left, (std::vector<std::string>{"var", "var/lib", "var/lib/dpkg"}));
}

} // namespace
