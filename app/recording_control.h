#pragma once

#include "platform/application_instance.h"

class Session;

// A request for the recording from another program, done as Space does it on the record screen: it starts
// a take while none records and stops the one that records (also one armed and waiting for sound). Outside
// the record screen, and while the take of an earlier run is offered (Space then asks first), it does
// nothing and says why.
ApplicationInstance::RecordingAnswer controlRecording(Session& session,
                                                      ApplicationInstance::RecordingRequest request);
