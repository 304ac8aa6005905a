#include "session/move_without_replacing.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& from, const std::filesystem::path& to) {
    throw std::filesystem::filesystem_error(what, from, to, std::error_code(errno, std::generic_category()));
}

} // namespace

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // A file system that cannot rename without replacing (some network and FUSE ones) can still link a
    // second name, which fails just the same when the name is taken.
    if (errno != EINVAL && errno != ENOSYS) fail("cannot rename", from, to);
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("cannot link", from, to);
    }
    if (::unlink(from.c_str()) != 0) fail("cannot remove", from, to);
    return true;
}
