#pragma once

// Whether the desktop shows applications' menus in a global menu bar (the registrar that KDE Plasma,
// Unity and their kin run on the session bus). Asked once, at start; a bus that does not answer counts as
// none.
bool globalMenuBarAvailable();
