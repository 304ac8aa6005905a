#include "app/arguments.h"
#include "app/modes.h"

#include <cstdio>

int main(int argc, char** argv) {
    Args::capture(argc, argv);

    // The options in the order they are tested: the first that applies wins.
    if (const auto file = Args::argValue("--analyze", 1)) return runAnalyzeMode(*file);
    if (Args::has("--nowplaying")) return runNowPlayingMode();
    if (Args::has("--taptest")) return runTapTestMode();
    return runUsage();
}
