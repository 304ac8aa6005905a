/*
 * Keeps one copy of the argument list in a function-local static and answers each lookup by
 * scanning it from the front. A lookup made before the capture finds an empty list.
 */
#include "app/arguments.h"

#include "strings/l.h"

#include <algorithm>

namespace Args {
namespace {
std::vector<std::string>& storage() {
    static std::vector<std::string> args;
    return args;
}
} // namespace

void capture(int argc, const char* const* argv) {
    // A negative argc counts as 0, which keeps the range valid.
    storage().assign(argv, argv + std::max(argc, 0));
}

void start(int argc, const char* const* argv) {
    capture(argc, argv);
    if (const auto code = argValue("--lang", 1)) L::forced = *code;
}

const std::vector<std::string>& argv() {
    return storage();
}

bool has(std::string_view option) {
    const auto& args = storage();
    return std::find(args.begin(), args.end(), option) != args.end();
}

std::optional<std::string> argValue(std::string_view key, int index) {
    const auto& args = storage();
    const auto at = std::find(args.begin(), args.end(), key);
    // An index below 1 is refused before the casts, where a negative one would wrap to a huge
    // number.
    if (at == args.end() || index < 1) return std::nullopt;
    const auto position = static_cast<size_t>(at - args.begin());
    if (position + static_cast<size_t>(index) >= args.size()) return std::nullopt;
    return args[position + static_cast<size_t>(index)];
}

} // namespace Args
