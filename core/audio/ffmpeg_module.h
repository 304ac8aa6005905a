#pragma once

#include "audio/ffmpeg_codecs.h"

#include <string>

// The module's file name, looked for where the dynamic loader looks for the program's own libraries
// (its run path among them).
inline constexpr const char* ffmpegModuleName = "libtidemark_ffmpeg.so";

// The FFmpeg module, loaded on first use and kept until the process ends. When it cannot be loaded,
// returns nothing and leaves the loader's reason in `error`, the same reason on every call.
const FfmpegCodecs* ffmpegCodecs(std::string& error);
