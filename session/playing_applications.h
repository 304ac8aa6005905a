#pragma once

#include "capture/application_rule.h"
#include "session/recorder.h"
#include "session/user_settings.h"

#include <QObject>
#include <QVariantList>
#include <vector>

// The applications a person can record from: those playing now, one entry per application, and the
// chosen one also while it does not play, so that a take can start before the player. Read again on
// refresh() (the window asks while its menu is open); signalled only when the entries changed.
class PlayingApplications : public QObject {
    Q_OBJECT
    // Each entry: "binary", "name" and "label" (what a person knows the application by) as texts, and
    // "playing" (false only for the chosen application that does not play now).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool nonePlaying READ nonePlaying NOTIFY entriesChanged)

  public:
    // `recorder` may be null where nothing is ever recorded: then nothing plays.
    PlayingApplications(Recorder* recorder, const UserSettings& settings, QObject* parent = nullptr);

    const QVariantList& entries() const { return entries_; }
    bool nonePlaying() const { return playing_.empty(); }
    // Asks the sound server what plays now. Main thread; a round trip to the server.
    Q_INVOKABLE void refresh();

  signals:
    void entriesChanged();

  private:
    void rebuild();

    Recorder* recorder_;
    const UserSettings& settings_;
    std::vector<ApplicationRule> playing_;
    QVariantList entries_;
};
