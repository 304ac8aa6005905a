// The reference the window's first frame is timed against: a bare Qt Quick window of the same Qt, the same
// size and the same software renderer, with one line of text, started as the program is. Prints the moment
// of its first frame as the program does ("first frame <seconds on the monotonic clock>"), then stays open
// until it is asked to end.
#include <QByteArray>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\n"
                                        "Window { width: 400; height: 592; visible: true;"
                                        " Text { anchors.centerIn: parent; text: \"Tidemark\" } }"),
                      QUrl());
    const std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "bare_quick_window: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, &app,
        [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first frame %.6f\n", std::chrono::duration<double>(now).count());
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    return app.exec();
}
