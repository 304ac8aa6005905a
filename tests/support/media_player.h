#pragma once

#include "support/background_program.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Real media players for the now-playing tests: mpv with its MPRIS plugin, playing tagged files.

// The MPRIS plugin for mpv as Debian installs it; empty when it is missing.
std::filesystem::path mpvMprisPlugin();

// A file of `seconds` of stereo silence with title, artist and album tags, made by the FFmpeg command line.
// Silence, so that a test running beside it and capturing the whole system hears nothing of it.
void writeTaggedSilence(const std::filesystem::path& file, double seconds, const std::string& title,
                        const std::string& artist, const std::string& album = {});

// mpv playing the files as one gapless playlist, to PipeWire when a PipeWire server runs in this session,
// else to no output at all. It quits after the last file; `paused` starts it paused.
std::unique_ptr<BackgroundProgram> startMpv(const std::vector<std::filesystem::path>& files, bool paused);
