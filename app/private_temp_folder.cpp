/*
 * Ties a uniquely named temporary folder to the life of an object.
 */
#include "app/private_temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

PrivateTempFolder::PrivateTempFolder(const std::string& prefix) {
    const auto temp = std::filesystem::temp_directory_path();
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    std::string pattern = (temp / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("cannot make a private folder", temp,
                                                std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

PrivateTempFolder::~PrivateTempFolder() {
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
