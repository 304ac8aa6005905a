#include "app/modes.h"
#include "strings/l.h"

#include <cstdio>

int runDumpStringsMode() {
    // Straight from the table: the forced language and the system's play no part here.
    std::string out;
    for (const K key : allKeys) {
        const auto entry = L::table().find(key);
        for (const Lang lang : allLangs) {
            out.append(code(lang)).append("\t").append(valueName(key)).append("\t");
            if (entry != L::table().end()) out.append(entry->second.at(column(lang)));
            out.append("\n");
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
