#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// The string table as QML sees it: `L.t.<key>` is the key's text in the current language. The texts are
// looked up once per language: `refresh()` looks them up again and tells every binding to read again, so
// a language change shows at once in every view.
class UiTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L)
    QML_SINGLETON
    // A table keyed by the string table's keys, which only the running program knows: to QML (and to its
    // linter) a plain object.
    Q_PROPERTY(QVariant t READ texts NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

  public:
    explicit UiTexts(QObject* parent = nullptr);

    QVariant texts() const { return texts_; }

    // The language menu's entries after "follow the system": {code, name} in the languages' order.
    static QVariantList languages();

    // A count in words from `texts` (the view's `L.t`, so that the binding follows the language): the
    // text of `<key>One` for one, of `<key>Many` for any other number, with the number in its placeholder.
    Q_INVOKABLE static QString count(const QVariantMap& texts, const QString& key, qint64 number);

    // A text with its one "%@" placeholder filled in.
    Q_INVOKABLE static QString fill(const QString& text, const QString& argument);
    // A text with its two "%@" filled in, in order; what the first brings in is never filled.
    Q_INVOKABLE static QString fill(const QString& text, const QString& first, const QString& second);

    // How long the disk can still record, from `texts` (the view's `L.t`) like `count`.
    Q_INVOKABLE static QString timeLeft(const QVariantMap& texts, double seconds);

    // Whole seconds, rounded down, as minutes and seconds ("%02d:%02d"); minutes go past 99.
    Q_INVOKABLE static QString clock(double seconds);

  public slots:
    // Called after every change of the interface language.
    void refresh();

  signals:
    void changed();

  private:
    QVariantMap texts_;
};
