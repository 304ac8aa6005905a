#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// The string table as QML sees it: `L.t.<key>` is the key's text in the current language. Every read of
// `t` looks the texts up again, and `refresh()` tells every binding to read again, so a language change
// shows at once in every view.
class UiTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L)
    QML_SINGLETON
    Q_PROPERTY(QVariantMap t READ texts NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

  public:
    using QObject::QObject;

    QVariantMap texts() const;

    // The language menu's entries after "follow the system": {code, name} in the languages' order.
    static QVariantList languages();

    // A text with its one placeholder filled: "%d" with the number.
    Q_INVOKABLE static QString format(const QString& text, qint64 number);

    // Whole seconds, rounded down, as minutes and seconds ("%02d:%02d"); minutes go past 99.
    Q_INVOKABLE static QString clock(double seconds);

  public slots:
    // Called after every change of the interface language.
    void refresh() { emit changed(); }

  signals:
    void changed();
};
