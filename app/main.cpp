/*
 * Picks what the process does from its arguments. The core modes are called directly, while the
 * service modes and the window come from modules loaded at run time and entered through one
 * function type. The arguments are captured first, since each test reads that list.
 */
#include "app/arguments.h"
#include "app/modes.h"
#include "app/program_modules.h"
#include "modules/program_module.h"

#include <cstdio>
#include <string>

namespace {

int runModule(const ProgramModule& module, const char* option, int& argc, char** argv) {
    std::string error;
    // The symbol comes back untyped, so the cast holds only while the module's function keeps the
    // ModuleEntry signature.
    const auto entry =
        reinterpret_cast<ModuleEntry>(programModuleSymbol(module.fileName, module.entry, error));
    if (!entry) {
        std::printf("tidemark: %s could not be loaded: %s\n", module.what, error.c_str());
        return 1;
    }
    return entry(option, &argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    Args::start(argc, argv);

    // The options in the order they are tested: the first that applies wins.
    if (Args::has("--selftest")) return runSelfTestMode(Args::argValue("--selftest", 1));
    // Tested by its value: a bare "--measure" at the end of the line is passed over and the later
    // tests go on.
    if (const auto file = Args::argValue("--measure", 1)) return runMeasureMode(*file);
    if (const auto file = Args::argValue("--analyze", 1)) return runAnalyzeMode(*file);
    if (const auto code = Args::argValue("--infoplist-strings", 1)) return runInfoPlistStringsMode(*code);
    if (Args::has("--dump-strings")) return runDumpStringsMode();
    if (Args::argValue("--export-run", 1)) return runModule(serviceModesModule, "--export-run", argc, argv);
    // This list's order decides, not the command line's: "--toggle --record" runs "--record".
    for (const char* option : {"--export-test", "--nowplaying", "--taptest", "--record", "--toggle"})
        if (Args::has(option)) return runModule(serviceModesModule, option, argc, argv);
    return runModule(windowModule, "", argc, argv);
}
