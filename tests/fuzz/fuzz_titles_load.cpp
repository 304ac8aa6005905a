#include "app/decimal_text.h"
#include "nowplaying/titles.h"

#include <unistd.h>

#include <cstdio>
#include <string>

// Any bytes as a title-marks file: the loader must never crash, and every mark it keeps has a title.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = "/tmp/tidemark-fuzz-marks-" + std::to_string(getpid());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (const auto& mark : Titles::load(file, 48000, 1.5))
        if (mark.title.empty() || mark.frame < 0) __builtin_trap();
    parseDecimal(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
