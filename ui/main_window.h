#pragma once

#include <memory>

class QQmlEngine;
class QQuickWindow;
class Session;

// The window as the shell and the window tests build it: MainWindow on the session, with every change of
// the session's language refreshing the window's texts and its menus. Null when the window could not be
// built. The executable must import the module's static plugin (Q_IMPORT_QML_PLUGIN(TidemarkPlugin)).
// `globalMenuBar`: the desktop shows applications' menus in a global menu bar, so the window's menus are
// also built there.
std::unique_ptr<QQuickWindow> loadMainWindow(QQmlEngine& engine, Session& session,
                                             bool globalMenuBar = false);
