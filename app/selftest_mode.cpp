#include "app/modes.h"
#include "selftest/self_test.h"

#include <cstdlib>
#include <filesystem>

int runSelfTestMode(const std::optional<std::string>& dir) {
    if (dir) return SelfTest::run(*dir);

    // The shared temporary folder is open to every user and the test's file names are fixed, so another
    // user could plant links there. A fresh private folder takes the files instead, and goes with them.
    // When not even that folder can be made, the temporary folder is not writable and the test only
    // reports that its file checks could not run.
    std::string pattern = (std::filesystem::temp_directory_path() / "tidemark-selftest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return SelfTest::run(std::filesystem::temp_directory_path()); // nothing is written there
    const int status = SelfTest::run(pattern);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return status;
}
