#include "ui/main_window.h"

#include "session/session.h"
#include "ui/ui_texts.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

MainWindowParts loadMainWindow(QQmlApplicationEngine& engine, Session& session) {
    MainWindowParts parts;
    engine.addImportPath("qrc:/");
    engine.setInitialProperties({{"session", QVariant::fromValue(&session)}});
    engine.load(QUrl("qrc:/Tidemark/MainWindow.qml"));
    if (engine.rootObjects().isEmpty()) return parts;
    parts.window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    parts.texts = engine.singletonInstance<UiTexts*>(qmlTypeId("Tidemark", 1, 0, "L"));
    if (!parts.window || !parts.texts) return {};
    UiTexts* texts = parts.texts;
    // The texts are bound to the string table, so this one refresh redraws every view and rebuilds the
    // menus in the new language.
    session.setOnLanguageChange([texts] { texts->refresh(); });
    return parts;
}
