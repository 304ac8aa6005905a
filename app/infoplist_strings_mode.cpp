#include "app/modes.h"
#include "strings/l.h"

#include <cstdio>

namespace {

// A strings file holds each text between double quotes, with backslash as its escape character.
std::string escapedForStringsFile(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

int runInfoPlistStringsMode(const std::string& languageCode) {
    L::forced = languageCode;
    const std::string lines = "\"NSAudioCaptureUsageDescription\" = \"" +
                              escapedForStringsFile(L::s(K::usage)) +
                              "\";\n\"CFBundleDisplayName\" = \"Orvane Tidemark\";\n";
    std::fputs(lines.c_str(), stdout);
    return 0;
}
