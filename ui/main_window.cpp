#include "ui/main_window.h"

#include "session/session.h"
#include "ui/ui_texts.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>

MainWindowParts loadMainWindow(QQmlEngine& engine, Session& session, bool globalMenuBar) {
    engine.addImportPath("qrc:/");
    // Through an import of the module, so that its C++ types are registered before the window needs them.
    QQmlComponent component(&engine);
    component.setData("import Tidemark\nMainWindow {}\n", QUrl());
    QObject* root = component.createWithInitialProperties(
        {{"session", QVariant::fromValue(&session)}, {"globalMenuBar", globalMenuBar}});
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    MainWindowParts parts;
    parts.window = qobject_cast<QQuickWindow*>(root);
    parts.texts = engine.singletonInstance<UiTexts*>(qmlTypeId("Tidemark", 1, 0, "L"));
    if (!parts.window || !parts.texts) {
        delete root;
        return {};
    }
    UiTexts* texts = parts.texts;
    // The texts are bound to the string table, so this one refresh redraws every view and rebuilds the
    // menus in the new language.
    session.setOnLanguageChange([texts] { texts->refresh(); });
    return parts;
}
