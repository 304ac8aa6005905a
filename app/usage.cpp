/*
 * Prints the command line summary on standard output and returns 0, so asking for it counts as
 * success; the text is fixed and has to be kept in step with the modes by hand.
 */
#include "app/modes.h"

#include <cstdio>

int runUsage() {
    std::printf("Tidemark records the sound this computer plays.\n"
                "usage: tidemark [--lang CODE] MODE\n"
                "  --selftest [DIR]\n"
                "  --measure FILE\n"
                "  --analyze FILE [--titles MARKS [--titles-origin SECONDS]]\n"
                "  --infoplist-strings CODE\n"
                "  --dump-strings\n"
                "  --export-run FILE [FOLDER]\n"
                "  --export-test\n"
                "  --nowplaying\n"
                "  --taptest [SECONDS [PATH [SOURCE [PREFIX]]]] [--wait]\n");
    return 0;
}
