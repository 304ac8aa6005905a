/*
 * Builds the format pod once, at construction, so params() only hands out a finished pointer.
 */
#include "platform/pipewire_stereo_format.h"

#include <spa/param/audio/format-utils.h>

PipeWireStereoFormat::PipeWireStereoFormat(uint32_t rate) {
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer_, sizeof buffer_);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.channels = 2;
    format.rate = rate;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    // The result points into buffer_, so a memberwise copy would still refer to the source
    // object's bytes.
    params_[0] = spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format);
}
