#include "app/modes.h"
#include "app/private_temp_folder.h"
#include "selftest/self_test.h"

#include <filesystem>
#include <memory>

int runSelfTestMode(const std::optional<std::string>& dir) {
    if (dir) return SelfTest::run(*dir);

    // The test's file names are fixed, so they go into a fresh private folder. When not even that folder
    // can be made, the temporary folder is not writable and the test only reports that its file checks
    // could not run.
    std::unique_ptr<PrivateTempFolder> folder;
    try {
        folder = std::make_unique<PrivateTempFolder>("tidemark-selftest");
    } catch (const std::filesystem::filesystem_error&) {
        return SelfTest::run(std::filesystem::temp_directory_path()); // nothing is written there
    }
    return SelfTest::run(folder->path());
}
