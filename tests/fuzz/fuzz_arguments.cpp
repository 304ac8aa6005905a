/*
 * Splits the fuzzer's bytes into words behind a fixed program name, then looks up known keys and
 * an empty one, also at positions past the end.
 */
#include "app/arguments.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Any bytes as an argument list (NUL-separated): lookups stay inside the list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"tidemark"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.push_back(std::move(current)), current.clear();
        else
            current.push_back(static_cast<char>(data[i]));
    }
    words.push_back(current);
    // Filled only once `words` has stopped growing: growth could move the strings and leave these
    // pointers dangling.
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    Args::capture(static_cast<int>(argv.size()), argv.data());
    for (const char* key : {"--taptest", "--analyze", "--titles", "--lang", ""})
        for (int index = 0; index <= 5; ++index) Args::argValue(key, index);
    Args::has("--wait");
    return 0;
}
