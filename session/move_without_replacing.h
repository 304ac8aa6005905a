#pragma once

#include <filesystem>

// Gives the file `from` the name `to` in one step, unless something already has that name: then nothing
// changes and the answer is false. Two processes moving onto one name at the same time cannot both
// succeed. Throws std::filesystem::filesystem_error for any other failure.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
