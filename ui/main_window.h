#pragma once

#include "platform/window_button_layout.h"

#include <memory>

class QQmlEngine;
class QQuickWindow;
class Session;

// The window as the shell and the window tests build it: MainWindow on the session, with every change of
// the session's language refreshing the window's texts and its menus. Null when the window could not be
// built. The executable must import the module's static plugin (Q_IMPORT_QML_PLUGIN(TidemarkPlugin)).
// `buttons`: where the window's close and minimise buttons go.
std::unique_ptr<QQuickWindow> loadMainWindow(QQmlEngine& engine, Session& session,
                                             const WindowButtonLayout& buttons = {});
