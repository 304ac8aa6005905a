#pragma once

#include <stdexcept>
#include <string>

// A file could not be opened or read; the message is the audio library's own wording.
class AudioFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
