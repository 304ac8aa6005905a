#pragma once

class QQmlEngine;
class QQuickWindow;
class Session;
class UiTexts;

// The window as the shell and the window tests build it: MainWindow on the session, with every change of
// the session's language refreshing the window's texts and its menus. The executable must import the
// module's static plugin (Q_IMPORT_QML_PLUGIN(TidemarkPlugin)).
struct MainWindowParts {
    QQuickWindow* window = nullptr; // owned by the caller; null when the window could not be built
    UiTexts* texts = nullptr;
};

// `globalMenuBar`: the desktop shows applications' menus in a global menu bar, so the window's menus are
// also built there.
MainWindowParts loadMainWindow(QQmlEngine& engine, Session& session, bool globalMenuBar = false);
