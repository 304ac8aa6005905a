/*
 * Checks which music and work folders SessionFolders picks from the environment, a user-dirs.dirs
 * file and the password database. The fixture unsets the variables before each test, so a test
 * sets only what its case needs and points it below a temporary folder. Table-driven tests run
 * their cases in one loop over the same paths, so what one case leaves behind is there for the
 * next unless the loop clears it. The music folder is only compared as a path, while the work
 * folder is also examined on disk.
 */
#include "session/session_folders.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// HOME and the XDG variables, replaced for one test and put back afterwards.
class SessionFoldersTest : public testing::Test {
  protected:
    // A variable that was unset gets no entry in saved_, while one set to an empty string is saved
    // as empty. The value is copied before unsetenv, which may invalidate the pointer from getenv.
    void SetUp() override {
        for (const char* name : names) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            unsetenv(name);
        }
    }
    void TearDown() override {
        // Unsetting all of them first clears a variable that a test set but that did not exist
        // before, since saved_ has nothing to overwrite it with.
        for (const char* name : names) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    // A test that sets a further variable must list it here, or its value leaks into later tests
    // of the same process.
    static constexpr const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR"};
    TempDir dir;

  private:
    std::map<std::string, std::string> saved_;
};

TEST_F(SessionFoldersTest, MusicDirFollowsTheUsersXdgMusicFolder) {
    const auto home = dir / "home";
    const auto config = dir / "config";
    const struct {
        std::optional<std::string> configHome; // XDG_CONFIG_HOME; none: unset
        std::optional<std::string> userDirs;   // the content of user-dirs.dirs; none: no file
        std::filesystem::path expected;
    } cases[] = {
        {std::nullopt, std::nullopt, home / "Music" / "Tidemark"},
        {config.string(), std::nullopt, home / "Music" / "Tidemark"},
        {config.string(), "XDG_MUSIC_DIR=\"$HOME/Musique\"\n", home / "Musique" / "Tidemark"},
        {config.string(),
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_MUSIC_DIR=\"/srv/tunes\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/srv/tunes/Tidemark"},
        {config.string(), "XDG_MUSIC_DIR=\"$HOME/My \\\"Songs\\\"\"\n", home / "My \"Songs\"" / "Tidemark"},
        // Relative paths are not allowed in the file, nor for the config folder: both are ignored.
        {config.string(), "XDG_MUSIC_DIR=\"Tunes\"\n", home / "Music" / "Tidemark"},
        {"relative/config", "XDG_MUSIC_DIR=\"/srv/tunes\"\n", home / "Music" / "Tidemark"},
        {"", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", home / "Music" / "Tidemark"},
    };
    for (const auto& c : cases) {
        // Without this, a case with no file would read the user-dirs.dirs of the case before it.
        std::filesystem::remove_all(config);
        std::filesystem::remove_all(home / ".config");
        std::filesystem::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        if (c.configHome)
            setenv("XDG_CONFIG_HOME", c.configHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (c.userDirs) writeBytes(config / "user-dirs.dirs", *c.userDirs);
        EXPECT_EQ(SessionFolders::musicDir(), c.expected) << c.userDirs.value_or("no file");
    }
}

TEST_F(SessionFoldersTest, MusicDirReadsTheDefaultConfigFolderAndNeverCreatesAnything) {
    const auto home = dir / "home";
    setenv("HOME", home.c_str(), 1);
    // XDG_CONFIG_HOME is still unset from SetUp, so the file can only be found through HOME.
    std::filesystem::create_directories(home / ".config");
    writeBytes(home / ".config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musica\"\n");
    EXPECT_EQ(SessionFolders::musicDir(), home / "Musica" / "Tidemark");
    EXPECT_FALSE(std::filesystem::exists(home / "Musica"));
}

TEST_F(SessionFoldersTest, AUserDirsFileThatIsNoRegularFileCountsAsMissing) {
    const auto home = dir / "home";
    const auto config = dir / "config";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const auto userDirs = config / "user-dirs.dirs";
    const struct {
        const char* name;
        // An ASSERT inside one of these functions leaves only that function; the loop still goes
        // on to its EXPECT.
        void (*make)(const std::filesystem::path& file);
    } cases[] = {
        // A FIFO without a writer would block a plain read forever.
        {"fifo", [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
        {"endless device",
         [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }},
        {"folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
        {"larger than any real one",
         [](const std::filesystem::path& f) {
             // The first line is a valid entry, so reading just the start would give
             // /srv/tunes/Tidemark. The 2 << 20 filler characters (2,097,152) make the size the
             // reason to refuse it.
             writeBytes(f, "XDG_MUSIC_DIR=\"/srv/tunes\"\n" + std::string(2 << 20, '#') + "\n");
         }},
    };
    for (const auto& c : cases) {
        // Frees the name for the next kind of file; for the symlink this removes the link, not the
        // device.
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        c.make(userDirs);
        EXPECT_EQ(SessionFolders::musicDir(), home / "Music" / "Tidemark") << c.name;
    }
}

TEST_F(SessionFoldersTest, WithoutHomeThePasswordDatabaseNamesTheHomeFolder) {
    // HOME is unset here, so the expected path lies in the real account's home; it is only
    // compared.
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SessionFolders::musicDir(), std::filesystem::path(entry->pw_dir) / "Music" / "Tidemark");
}

TEST_F(SessionFoldersTest, WorkDirIsAPrivateFolderInTheUsersCache) {
    const auto home = dir / "home";
    setenv("HOME", home.c_str(), 1);
    const struct {
        std::optional<std::string> cacheHome;
        std::filesystem::path expected;
    } cases[] = {
        {std::nullopt, home / ".cache" / "Orvane-Tidemark"},
        {(dir / "cache").string(), dir / "cache" / "Orvane-Tidemark"},
        {"relative", home / ".cache" / "Orvane-Tidemark"},
    };
    // The first and third cases expect the same folder, so the third meets one that already exists
    // and must still report mode 0700.
    for (const auto& c : cases) {
        if (c.cacheHome)
            setenv("XDG_CACHE_HOME", c.cacheHome->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(SessionFolders::workDir(), c.expected);
        struct stat info = {};
        ASSERT_EQ(stat(c.expected.c_str(), &info), 0) << c.expected;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.expected;
        EXPECT_EQ(SessionFolders::workDir(), c.expected); // a second read finds it
    }
}

} // namespace
