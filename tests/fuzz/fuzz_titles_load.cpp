#include "fuzz_input_file.h"
#include "nowplaying/titles.h"
#include "strings/decimal_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any bytes as a title-marks file: the loader must never crash, and every mark it keeps has a title.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzInputFile("marks", data, size);
    if (file.empty()) return 0;
    for (const auto& mark : Titles::load(file, 48000, 1.5))
        if (mark.title.empty() || mark.frame < 0) __builtin_trap();
    parseDecimal(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
