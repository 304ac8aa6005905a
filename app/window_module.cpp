/*
 * Exports the window's entry point under an unmangled name, checks its type at compile time, and
 * stores the arguments before the application runs.
 */
#include "app/arguments.h"
#include "app/desktop_app.h"
#include "app/program_modules.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int tidemarkRunWindow(const char*, int* argc, char** argv) {
    static_assert(std::is_same_v<decltype(&tidemarkRunWindow), ModuleEntry>);
    Args::start(*argc, argv);
    return runDesktopApp(*argc, argv);
}
