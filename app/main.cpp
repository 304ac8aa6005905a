#include "app/arguments.h"
#include "app/desktop_app.h"
#include "app/modes.h"
#include "strings/l.h"

#include <cstdio>

int main(int argc, char** argv) {
    Args::capture(argc, argv);

    // The language comes first: it decides the texts of every mode and of the application.
    if (const auto code = Args::argValue("--lang", 1)) L::forced = *code;

    // The options in the order they are tested: the first that applies wins.
    if (Args::has("--selftest")) return runSelfTestMode(Args::argValue("--selftest", 1));
    if (const auto file = Args::argValue("--measure", 1)) return runMeasureMode(*file);
    if (const auto file = Args::argValue("--analyze", 1)) return runAnalyzeMode(*file);
    if (const auto code = Args::argValue("--infoplist-strings", 1)) return runInfoPlistStringsMode(*code);
    if (Args::has("--dump-strings")) return runDumpStringsMode();
    if (const auto file = Args::argValue("--export-run", 1)) {
        auto folder = Args::argValue("--export-run", 2);
        // "--export-run FILE --titles MARKS" names no folder.
        if (folder && folder->starts_with("--")) folder.reset();
        return runExportRunMode(*file, folder);
    }
    if (Args::has("--export-test")) return runExportTestMode();
    if (Args::has("--nowplaying")) return runNowPlayingMode();
    if (Args::has("--taptest")) return runTapTestMode();
    return runDesktopApp(argc, argv);
}
