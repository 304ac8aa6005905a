#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The process's argument list, captured once at entry and read by every mode and by the application.
namespace Args {

void capture(int argc, const char* const* argv);

// Captures the list and applies "--lang", which comes before anything else: it decides the texts of every
// mode and of the window. The window module calls it too, for the copies of both it holds.
void start(int argc, const char* const* argv);
const std::vector<std::string>& argv();

// Presence option: on when any element equals it exactly.
bool has(std::string_view option);

// The element `index` places after the first occurrence of `key`, whatever it is. Later occurrences of
// the key are never searched, so a key whose values run off the end of the line has none.
std::optional<std::string> argValue(std::string_view key, int index);

} // namespace Args
