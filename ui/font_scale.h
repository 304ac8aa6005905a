#pragma once

#include <QGuiApplication>
#include <QObject>
#include <QQmlEngine>
#include <QScreen>

// Sizes such as 11.5 are device-independent pixels, but a font's pixel size is a whole number: the size
// goes to the font as points at the logical density that Qt uses to turn points back into pixels.
class FontScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE static qreal points(qreal pixels) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return pixels * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0);
    }
};
