/*
 * Runs one service mode for the program: the option text picks the mode, and its exit status is
 * returned.
 */
#include "app/arguments.h"
#include "app/program_modules.h"
#include "app/service_modes.h"

#include <string_view>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) int tidemarkRunServiceMode(const char* option, int* argc,
                                                                             char** argv) {
    // C linkage leaves the types out of the symbol's name, so this stops the build if the
    // signature and ModuleEntry differ.
    static_assert(std::is_same_v<decltype(&tidemarkRunServiceMode), ModuleEntry>);
    Args::start(*argc, argv);
    const std::string_view mode = option;
    if (mode == "--export-run") {
        auto folder = Args::argValue("--export-run", 2);
        // "--export-run FILE --titles MARKS" names no folder.
        if (folder && folder->starts_with("--")) folder.reset();
        return runExportRunMode(*Args::argValue("--export-run", 1), folder);
    }
    if (mode == "--export-test") return runExportTestMode();
    if (mode == "--nowplaying") return runNowPlayingMode();
    if (mode == "--record") return runRecordMode();
    if (mode == "--toggle") return runToggleMode();
    // Any option not matched above ends up here.
    return runTapTestMode();
}
