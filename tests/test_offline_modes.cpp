/*
 * Runs the program in modes that print a result and exit, and compares output, status and standard
 * error with exact text. The string tests depend only on arguments and language variables. The
 * export tests share a fixture that points the program at a temporary home; each one first
 * arranges the folders or settings file there, then runs the program, because the program chooses
 * its export folder from what it finds.
 */
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string german =
    "Tidemark nimmt den Ton auf, den dieser Mac gerade abspielt, damit du ihn als Datei "
    "sichern kannst.";
const std::string english = "Tidemark records the sound this Mac is playing so you can save it as a file.";
const std::string displayName = "\"CFBundleDisplayName\" = \"Orvane Tidemark\";";

// Builds one line in the form of a .strings file. The text is put between the quotes as it is, so
// it must not contain a quote or backslash that would need escaping.
std::string usageLine(const std::string& text) {
    return "\"NSAudioCaptureUsageDescription\" = \"" + text + "\";";
}

TEST(InfoPlistStrings, PrintsThePermissionTextAndDisplayNameInTheModesOwnLanguage) {
    const struct {
        std::vector<std::string> arguments;
        std::string usage;
    } cases[] = {
        {{"--infoplist-strings", "de"}, german},
        {{"--lang", "ja", "--infoplist-strings", "de"}, german}, // the mode's own code wins
        {{"--infoplist-strings", "de", "--lang", "ja"}, german},
        {{"--infoplist-strings", "zh-Hant"}, "Tidemark會錄下這台Mac正在播放的聲音，讓你存成檔案"},
        {{"--infoplist-strings", "ko-KR"},
         "Tidemark는 이 Mac에서 재생 중인 소리를 녹음해 파일로 저장합니다."},
        {{"--infoplist-strings", "xx"}, english},
        // The value is whatever follows, even when it looks like an option.
        {{"--infoplist-strings", "--dump-strings"}, english},
    };
    for (const auto& c : cases) {
        // French in the environment makes a wrong fallback visible: the unknown code "xx" must
        // give English, not the user's language.
        const auto result = runTidemark(c.arguments, {{"LANGUAGE", "fr"}, {"LANG", "fr_FR.UTF-8"}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usageLine(c.usage) + "\n" + displayName + "\n") << c.arguments[1];
        EXPECT_EQ(result.err, "");
    }
}

// With nothing after it, "--infoplist-strings" has no code to work on, so "--dump-strings"
// answers, with 824 lines.
TEST(InfoPlistStrings, WithoutACodeTheNextOptionIsTried) {
    const auto result = runTidemark({"--dump-strings", "--infoplist-strings"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(linesOf(result.out).size(), 103u * 8u);
}

// A private home with its own XDG folders, so that nothing touches the real user's Music folder.
class ExportTest : public testing::Test {
  protected:
    std::map<std::string, std::string> environment() const {
        // XDG_MUSIC_DIR points to a folder that no test expects: the export must follow
        // user-dirs.dirs or fall back to Music in the home, not this variable.
        return {{"HOME", home.string()},
                {"XDG_CONFIG_HOME", (dir / "config").string()},
                {"XDG_MUSIC_DIR", (dir / "unused").string()}};
    }
    ProgramResult run() const { return runTidemark({"--export-test"}, environment()); }

    // Must stay above `home`, which is initialised from it; members are initialised in the order
    // of declaration.
    TempDir dir;
    std::filesystem::path home = dir / "home";
};

TEST_F(ExportTest, WritesReadsBackAndRemovesItsFileInTheMusicFolder) {
    const auto base = home / "Music" / "Tidemark";
    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "EXPORTTEST ok frames=48000 dir=" + base.string() + "\n");
    EXPECT_EQ(result.err, "");
    // ASSERT, because is_empty would throw on a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(base));
    EXPECT_TRUE(std::filesystem::is_empty(base)); // the test folder is gone
}

TEST_F(ExportTest, UsesTheXdgMusicFolder) {
    std::filesystem::create_directories(dir / "config");
    // "$HOME" is written literally, so the program itself has to expand it: the result must lie in
    // Musik under the fixture's home.
    writeBytes(dir / "config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "EXPORTTEST ok frames=48000 dir=" + (home / "Musik" / "Tidemark").string() + "\n");
}

TEST_F(ExportTest, AUserDirsFifoIsPassedOverWithoutWaiting) {
    // A FIFO without a writer would block a plain read of the settings file forever.
    std::filesystem::create_directories(dir / "config");
    ASSERT_EQ(mkfifo((dir / "config" / "user-dirs.dirs").c_str(), 0600), 0);
    const auto result = run();
    EXPECT_EQ(result.status, 0);
    // The FIFO counts as no settings at all, hence the default Music folder.
    EXPECT_EQ(result.out, "EXPORTTEST ok frames=48000 dir=" + (home / "Music" / "Tidemark").string() + "\n");
}

TEST_F(ExportTest, FailsWithItsLineWhenTheFolderCannotBeMade) {
    // Music is a plain file: nobody, not even root, can make a folder inside it.
    std::filesystem::create_directories(home);
    writeBytes(home / "Music", "");
    const auto result = run();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out,
              "EXPORTTEST failed: Not a directory dir=" + (home / "Music" / "Tidemark").string() + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ExportTest, FailsWithItsLineInAReadOnlyFolder) {
    std::filesystem::create_directories(home / "Music" / "Tidemark");
    // Group and others may pass through this folder and the home. Otherwise the run as another
    // user would be refused on the way and not by the read-only folder under test.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    const auto base = home / "Music" / "Tidemark";
    chmod(base.c_str(), 0555);
    chmod((home / "Music").c_str(), 0555);

    // Root writes anywhere: the program then runs as nobody, for whom the folder is read-only.
    std::vector<std::string> command{TIDEMARK_BINARY, "--export-test"};
    // Goes in front of the program's path, so setpriv drops the identity and the groups and then
    // starts the program with its argument.
    if (geteuid() == 0)
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const auto result = runProgram(command, environment());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "EXPORTTEST failed: Permission denied dir=" + base.string() + "\n");
    EXPECT_EQ(result.err, "");
    // Deleting an entry needs write permission on the folder holding it. The checks above are
    // EXPECTs, so a failed one still gets here.
    chmod((home / "Music").c_str(), 0755); // so that the temporary folder can go
    chmod(base.c_str(), 0755);
}

} // namespace
