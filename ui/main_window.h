#pragma once

class QQmlApplicationEngine;
class QQuickWindow;
class Session;
class UiTexts;

// The window as the shell and the window tests build it: MainWindow.qml on the session, with every
// change of the session's language refreshing the window's texts and its menus. The executable must
// import the module's static plugin (Q_IMPORT_QML_PLUGIN(TidemarkPlugin)).
struct MainWindowParts {
    QQuickWindow* window = nullptr; // null when the window could not be built
    UiTexts* texts = nullptr;
};

MainWindowParts loadMainWindow(QQmlApplicationEngine& engine, Session& session);
