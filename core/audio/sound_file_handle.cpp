/*
 * Closes libsndfile handles, dropping the close status, and negates saved errno values into
 * statuses.
 */
#include "audio/sound_file_handle.h"

#include <cerrno>
#include <sndfile.h>

void SoundFileClose::operator()(SNDFILE* file) const {
    sf_close(file);
}

int32_t soundFileFailure(int savedErrno) {
    return savedErrno != 0 ? -savedErrno : -EIO;
}
