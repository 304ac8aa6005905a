#pragma once

#include <cstdint>
#include <spa/pod/pod.h>

// The one format every stream of ours offers the graph: 32-bit float, stereo FL/FR, at one rate. The
// parameter is built in this object's own buffer, so it is valid for as long as the object lives, which
// must be until the stream is connected.
class PipeWireStereoFormat {
  public:
    explicit PipeWireStereoFormat(uint32_t rate);
    PipeWireStereoFormat(const PipeWireStereoFormat&) = delete;
    PipeWireStereoFormat& operator=(const PipeWireStereoFormat&) = delete;

    // The single EnumFormat parameter, as pw_stream_connect takes its parameters.
    const spa_pod** params() { return params_; }

  private:
    uint8_t buffer_[1024];
    const spa_pod* params_[1];
};
