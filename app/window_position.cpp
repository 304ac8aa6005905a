#include "app/window_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace WindowPosition {

namespace {
constexpr auto key = "main/position";
}

void restoreAndTrack(QWindow& window) {
    // A Wayland client cannot place itself and always sees itself at 0,0: saving that would move the
    // window into the corner at the next start on X11.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    if (const QScreen* screen = window.screen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.setPosition(frame.topLeft());
    }
    const QVariant saved = QSettings().value(key);
    if (saved.canConvert<QPoint>()) {
        const QPoint place = saved.toPoint();
        // A screen that has gone since would leave the window out of reach.
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->availableGeometry().contains(QRect(place, window.size()).center())) {
                window.setPosition(place);
                break;
            }
        }
    }
    auto save = [&window] {
        if (window.isVisible()) QSettings().setValue(key, window.position());
    };
    QObject::connect(&window, &QWindow::xChanged, &window, save);
    QObject::connect(&window, &QWindow::yChanged, &window, save);
}

} // namespace WindowPosition
