/*
 * Records what the desktop reports and emits changed() only when the stored value differs.
 */
#include "platform/global_shortcut.h"

void GlobalShortcut::markUnavailable() {
    if (unavailable_) return;
    unavailable_ = true;
    emit changed();
}

void GlobalShortcut::setTrigger(const QString& trigger) {
    if (trigger == trigger_) return;
    trigger_ = trigger;
    emit changed();
}
