#include "audio/sound_file_handle.h"

#include <sndfile.h>

void SoundFileClose::operator()(SNDFILE* file) const {
    sf_close(file);
}
