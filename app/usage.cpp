#include "app/modes.h"

#include <cstdio>

int runUsage() {
    std::printf("Tidemark records the sound this computer plays.\n"
                "usage: tidemark --analyze FILE [--titles MARKS [--titles-origin SECONDS]]\n");
    return 0;
}
