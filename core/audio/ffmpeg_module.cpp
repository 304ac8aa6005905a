/*
 * Looks up the module's entry point once and keeps the outcome, so that a failed load is not tried
 * again.
 */
#include "audio/ffmpeg_module.h"

#include "modules/program_module.h"

namespace {

struct LoadedModule {
    const FfmpegCodecs* codecs = nullptr;
    std::string error;
};

LoadedModule load() {
    LoadedModule module;
    using Factory = const FfmpegCodecs* (*)();
    // Without the symbol the factory is not called and codecs stays null.
    if (const auto factory = reinterpret_cast<Factory>(
            programModuleSymbol(ffmpegModuleName, "tidemarkFfmpegCodecs", module.error)))
        module.codecs = factory();
    return module;
}

} // namespace

const FfmpegCodecs* ffmpegCodecs(std::string& error) {
    static const LoadedModule module = load(); // once, whichever thread asks first
    error = module.error;
    return module.codecs;
}
