/*
 * Posts a translated notification for the two answers that count as a refusal, and returns
 * silently for the others.
 */
#include "app/shortcut_refusal.h"

#include "strings/l.h"

#include <QString>

using Answer = ApplicationInstance::RecordingAnswer;

void notifyShortcutRefusal(Answer answer, Notifier& notifier, std::function<void()> showWindow) {
    K reason{};
    switch (answer) {
    case Answer::busy:
        reason = K::shortcutBusy;
        break;
    case Answer::lastTakeKept:
        reason = K::shortcutLastTake;
        break;
    case Answer::started:
    case Answer::stopped:
    case Answer::unchanged:
    // The window's own message says why, as after a press of Space.
    case Answer::cannotStart:
        return;
    }
    // Reached only with a reason chosen above. The callback is moved away here, so it cannot be
    // used afterwards.
    notifier.post(QString::fromStdString(L::s(K::shortcutAction)), QString::fromStdString(L::s(reason)), {},
                  nullptr, std::move(showWindow));
}
