#pragma once

#include <string>

// The program's own modules (the FFmpeg codecs, the window): shared objects installed in a library folder
// of the program's, loaded only by what needs them, so that the rest of the program never loads the
// libraries they link.
//
// Opens the module `fileName` where the dynamic loader looks for the program's own libraries and returns
// the address of `symbol` in it; nothing, with the loader's reason in `error`, when either cannot be
// found. A module is never closed: what it made may live until the process ends.
void* programModuleSymbol(const std::string& fileName, const char* symbol, std::string& error);
