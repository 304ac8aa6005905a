#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The fuzzer's bytes as a file of this process's own, rewritten for every input. Empty when it cannot
// be written.
inline std::string fuzzInputFile(const char* kind, const uint8_t* data, size_t size) {
    const std::string file = "/tmp/tidemark-fuzz-" + std::string(kind) + "-" + std::to_string(getpid());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return {};
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    return file;
}
