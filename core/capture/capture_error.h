#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Why a capture, or a file the capture or the export writes, could not be made. The statuses are the
// failing library's own: negative errno values from PipeWire, libsndfile or FFmpeg.
//
// Where each case comes from on PipeWire, where the capture is one stream of our own into which the
// chosen output streams are linked:
//   stream(status)     connecting to the PipeWire server, or creating and connecting the capture stream
//                      (-ETIMEDOUT when the server does not answer within 1 s, -EPIPE when it went away)
//   link(status)       linking a chosen output stream into the capture stream (the link factory's error)
//   io(status)         setting the capture stream running
//   file(status)       creating the take file: the errno of open(), -EINVAL when the path is neither new
//                      nor a regular file, -EIO when libsndfile refuses it;
//                      for exports, the writer's own status
//   noBrowser          the source is the browsers and no output stream's identity matches
//   noOutputDevice     no default sink is set, or the one named does not exist
class CaptureError : public std::exception {
  public:
    enum class Kind { stream, link, io, file, noBrowser, noOutputDevice };

    static CaptureError stream(int32_t status) { return {Kind::stream, status}; }
    static CaptureError link(int32_t status) { return {Kind::link, status}; }
    static CaptureError io(int32_t status) { return {Kind::io, status}; }
    static CaptureError file(int32_t status) { return {Kind::file, status}; }
    static CaptureError noBrowser() { return {Kind::noBrowser, 0}; }
    static CaptureError noOutputDevice() { return {Kind::noOutputDevice, 0}; }

    Kind kind() const { return kind_; }
    int32_t status() const { return status_; }

    // The case name, with the status in parentheses for the four cases that carry one: "stream(-50)".
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const CaptureError& other) const {
        return kind_ == other.kind_ && status_ == other.status_;
    }

  private:
    CaptureError(Kind kind, int32_t status);

    Kind kind_;
    int32_t status_;
    std::string text_;
};
