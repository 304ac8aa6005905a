/*
 * Gathers bytes by calling pread repeatedly, each time from where the last one stopped.
 */
#include "audio/read_at.h"

#include <cerrno>
#include <unistd.h>

size_t readAt(int descriptor, int64_t at, void* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(descriptor, static_cast<char*>(bytes) + done, count - done,
                                static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file; bytes already read still count.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}
