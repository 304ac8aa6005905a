/*
 * Composes the text once, at construction, so that what() only returns a pointer into it, good as
 * long as the error object lives.
 */
#include "capture/capture_error.h"

namespace {
const char* caseName(CaptureError::Kind kind) {
    switch (kind) {
    case CaptureError::Kind::stream:
        return "stream";
    case CaptureError::Kind::link:
        return "link";
    case CaptureError::Kind::io:
        return "io";
    case CaptureError::Kind::file:
        return "file";
    case CaptureError::Kind::noBrowser:
        return "noBrowser";
    case CaptureError::Kind::noOutputDevice:
        return "noOutputDevice";
    }
    return "unknown";
}

bool carriesStatus(CaptureError::Kind kind) {
    return kind != CaptureError::Kind::noBrowser && kind != CaptureError::Kind::noOutputDevice;
}
} // namespace

// A status given with a kind that carries none is stored as 0, so it cannot affect operator==;
// link with -32 reads "link(-32)", noBrowser stays bare.
CaptureError::CaptureError(Kind kind, int32_t status)
    : kind_(kind), status_(carriesStatus(kind) ? status : 0), text_(caseName(kind)) {
    if (!carriesStatus(kind)) return;
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on the one-expression form.
    text_.append("(").append(std::to_string(status_)).append(")");
}
