#include "audio/ffmpeg_module.h"

#include <dlfcn.h>

namespace {

struct LoadedModule {
    const FfmpegCodecs* codecs = nullptr;
    std::string error;
};

LoadedModule load() {
    // Never closed: readers and writers it made may live until the process ends.
    void* handle = dlopen(ffmpegModuleName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, dlerror()};
    using Factory = const FfmpegCodecs* (*)();
    const auto factory = reinterpret_cast<Factory>(dlsym(handle, "tidemarkFfmpegCodecs"));
    if (!factory) return {nullptr, dlerror()};
    return {factory(), {}};
}

} // namespace

const FfmpegCodecs* ffmpegCodecs(std::string& error) {
    static const LoadedModule module = load(); // once, whichever thread asks first
    error = module.error;
    return module.codecs;
}
