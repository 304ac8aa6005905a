/*
 * Answers a recording request from the session's current phase. The checks run in order, so a
 * running take is dealt with before anything else.
 */
#include "app/recording_control.h"

#include "session/session.h"

using Request = ApplicationInstance::RecordingRequest;
using Answer = ApplicationInstance::RecordingAnswer;

Answer controlRecording(Session& session, Request request) {
    if (session.phase() == Session::Phase::recording) {
        if (request == Request::start) return Answer::unchanged;
        session.stopRecording();
        return Answer::stopped;
    }
    if (session.phase() != Session::Phase::idle) return Answer::busy;
    if (request == Request::stop) return Answer::unchanged;
    if (session.lastTakeOffered()) return Answer::lastTakeKept;
    session.startRecording(false);
    // The phase read back after startRecording tells whether a take really began.
    return session.phase() == Session::Phase::recording ? Answer::started : Answer::cannotStart;
}
