#include "ui/main_window.h"

#include "session/session.h"
#include "ui/accessible_enabled_state.h"
#include "ui/ui_texts.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>

std::unique_ptr<QQuickWindow> loadMainWindow(QQmlEngine& engine, Session& session,
                                             const WindowButtonLayout& buttons) {
    engine.addImportPath("qrc:/");
    // Before the first item: an interface made without it would be kept without the disabled state.
    reportDisabledItems();
    // Qt 6.4 has no QQmlComponent::loadFromModule (6.5): a component that imports the module and holds
    // its MainWindow does the same, and registers the module's C++ types before the window needs them.
    QQmlComponent component(&engine);
    component.setData("import Tidemark\nMainWindow {}\n", QUrl());
    // Qt 6.4 crashes in createWithInitialProperties on a component that did not compile, so its errors are
    // reported before that.
    QObject* root = component.isReady()
                        ? component.createWithInitialProperties({{"session", QVariant::fromValue(&session)},
                                                                 {"buttonsLeft", buttons.left},
                                                                 {"buttonsRight", buttons.right}})
                        : nullptr;
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(root));
    auto* texts = engine.singletonInstance<UiTexts*>(qmlTypeId("Tidemark", 1, 0, "L"));
    if (!window || !texts) {
        if (!window) delete root;
        return {};
    }
    // The texts are bound to the string table, so this one refresh redraws every view and rebuilds the
    // menus in the new language.
    QObject::connect(&session.settings(), &UserSettings::languageChanged, texts, &UiTexts::refresh);
    QObject::connect(window.get(), &QWindow::activeChanged, &session,
                     [&session, shown = window.get()] { session.setWindowActive(shown->isActive()); });
    return window;
}
