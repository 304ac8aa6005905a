#include "modules/program_module.h"

#include <cstddef>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// The folders the dynamic loader searches for the program's own libraries, in its order: the library
// path of the environment, the program's run path (its origin filled in), the system's folders. Walked
// here rather than left to dlopen by name, which searches the run path of whoever calls it: under the
// sanitizers that is their runtime, whose run path is not the program's.
std::vector<std::filesystem::path> programSearchPath() {
    std::vector<std::filesystem::path> folders;
    void* program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
        for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

} // namespace

void* programModuleSymbol(const std::string& fileName, const char* symbol, std::string& error) {
    for (const auto& folder : programSearchPath()) {
        const auto candidate = folder / fileName;
        if (access(candidate.c_str(), F_OK) != 0) continue;
        // The first one found is the one, whole or broken, as the loader itself would take it.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = dlerror();
            return nullptr;
        }
        void* address = dlsym(handle, symbol);
        if (!address) error = dlerror();
        return address;
    }
    error = fileName + ": not found on the program's library path";
    return nullptr;
}
