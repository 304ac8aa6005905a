#pragma once

#include "audio/ffmpeg_codecs.h"

#include <string>

// The name the program asks the dynamic loader for; found through the program's run path.
inline constexpr const char* ffmpegModuleName = "libtidemark_ffmpeg.so";

// The FFmpeg module, loaded on first use and kept until the process ends. When it cannot be loaded,
// returns nothing and leaves the loader's reason in `error`, the same reason on every call.
const FfmpegCodecs* ffmpegCodecs(std::string& error);
