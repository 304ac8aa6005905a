#pragma once

#include <cstdint>
#include <memory>

typedef struct sf_private_tag SNDFILE;

// The one owner of an open libsndfile file, for readers and writers alike: the file is closed exactly
// once, whichever way its holder leaves. A writer that must see the status of the final close (the header
// is written there) takes the file back with release() and closes it itself. Declared without sndfile.h,
// so that headers can hold one.
struct SoundFileClose {
    void operator()(SNDFILE* file) const;
};
using SoundFileHandle = std::unique_ptr<SNDFILE, SoundFileClose>;

// The status of a failed libsndfile write: libsndfile reports its own error numbers, while a failing
// system call leaves errno behind, which says more. `savedErrno` is errno as the call left it (cleared
// before it); -EIO when it says nothing.
int32_t soundFileFailure(int savedErrno);
