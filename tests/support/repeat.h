#pragma once

#include <string>

// `piece` written `times` times in a row: long names of one kind of character.
inline std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
