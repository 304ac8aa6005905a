#pragma once

#include <QObject>
#include <QString>

// A key the desktop passes to this program wherever the focus is, also while the window is minimised, and
// what the desktop made of it: the keys it reports, or that it offers no such keys at all. The menu shows
// it; the program answers `pressed`.
class GlobalShortcut : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(QString trigger READ trigger NOTIFY changed)

  public:
    using QObject::QObject;

    // The desktop binds no keys for programs: a key is bound by hand, in its keyboard settings.
    bool unavailable() const { return unavailable_; }
    // The keys as the desktop names them ("Ctrl+Alt+R"); empty while it has not said, or bound none.
    const QString& trigger() const { return trigger_; }

    void markUnavailable();
    void setTrigger(const QString& trigger);

  signals:
    void pressed();
    void changed();

  private:
    bool unavailable_ = false;
    QString trigger_;
};
