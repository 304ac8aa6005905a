#pragma once

#include "audio/export_format.h"
#include "audio/song_tags.h"
#include "dsp/channel_buffer.h"
#include "dsp/master.h"

#include <cstdint>
#include <filesystem>

// A song as it sounds when exported, written to `file` (replacing any file there): its frames cut out of
// the take, faded in and out, and mastered when mastering is on. The song is rendered into `song`, whose
// storage is reused, so that an export of any number of songs holds one song's samples. A WAV or a FLAC
// is written while the mastering still measures its last pass, or, unmastered, while the song is read.
// `tags`, when given, are written into the finished file. Throws AudioFileError when the take cannot be read
// and CaptureError::file when the file cannot be written or tagged; a file it failed to finish is removed.
void renderSongToFile(const std::filesystem::path& take, int64_t start, int64_t end, double sampleRate,
                      const DSP::MasterSettings& settings, ExportFormat format,
                      const std::filesystem::path& file, ChannelBuffer& song, const SongTags* tags = nullptr);
