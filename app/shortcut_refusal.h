#pragma once

#include "platform/application_instance.h"
#include "platform/notifier.h"

#include <functional>

// Where a press of the desktop's shortcut did nothing, why, as a notification: the key is pressed in
// another program, with the window perhaps minimised, where nothing else would show it. A click on the
// notification runs `showWindow`.
void notifyShortcutRefusal(ApplicationInstance::RecordingAnswer answer, Notifier& notifier,
                           std::function<void()> showWindow);
