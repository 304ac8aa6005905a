/*
 * Merges two sources into one list for the window: the applications playing at the last refresh(),
 * and the one chosen in the settings. A refresh replaces the first and a change of source rereads
 * the second; both end in rebuild(), which signals only a real difference.
 */
#include "session/playing_applications.h"

#include <QVariantMap>
#include <algorithm>
#include <unistd.h>

// Both the recorder and the settings are kept without ownership and have to outlive this object.
PlayingApplications::PlayingApplications(Recorder* recorder, const UserSettings& settings, QObject* parent)
    : QObject(parent), recorder_(recorder), settings_(settings) {
    // The chosen application shows also when it does not play, and only while it is chosen.
    connect(&settings_, &UserSettings::sourceChanged, this, &PlayingApplications::rebuild);
    // Nothing has been asked of the recorder yet, so until the first refresh() the list holds at
    // most the chosen application.
    rebuild();
}

void PlayingApplications::refresh() {
    if (!recorder_) return;
    playing_ = playingApplications(recorder_->playingStreams(), ::getpid());
    rebuild();
}

void PlayingApplications::rebuild() {
    const auto entryOf = [](const ApplicationRule& application, bool playing) {
        return QVariantMap{{QStringLiteral("binary"), QString::fromStdString(application.binary)},
                           {QStringLiteral("name"), QString::fromStdString(application.name)},
                           {QStringLiteral("label"), QString::fromStdString(application.label())},
                           {QStringLiteral("playing"), playing}};
    };
    QVariantList entries;
    for (const ApplicationRule& application : playing_) entries.append(entryOf(application, true));
    const ApplicationRule& chosen = settings_.application();
    if (settings_.source() == CaptureSource::application &&
        std::find(playing_.begin(), playing_.end(), chosen) == playing_.end())
        entries.append(entryOf(chosen, false));
    // This comparison covers nonePlaying() too: when playing_ becomes empty or stops being so, an
    // entry comes, goes or changes its "playing".
    if (entries == entries_) return;
    entries_ = std::move(entries);
    emit entriesChanged();
}
