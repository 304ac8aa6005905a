// Staged values for the screenshot runner: the published fields it shows, set without doing any work.

#include "session/session.h"

void Session::stage(const Staged& staged) {
    if (staged.songs) setSongs(*staged.songs);
    if (staged.waiting) setWaiting(*staged.waiting);
    if (staged.elapsed) setElapsed(*staged.elapsed);
    if (staged.levelL || staged.levelR)
        setLevels(staged.levelL.value_or(levelL_), staged.levelR.value_or(levelR_));
    if (staged.exportedCount) setExportedCount(*staged.exportedCount);
    if (staged.phase) setPhaseValue(*staged.phase);
}
