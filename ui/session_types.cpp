/*
 * Registers the session, its parts and the song list model in the QML module Tidemark 1.0, each as
 * uncreatable: QML can name the type and read its enums, but creating one there fails with the
 * message given here.
 */
#include "ui/session_types.h"

#include "session/session.h"
#include "session/song_list_model.h"

#include <QQmlEngine>

void registerSessionTypes() {
    // The initialiser of a function-local static runs once, so later calls do not register the
    // types again.
    static const bool registered = [] {
        const char* const uri = "Tidemark";
        const QString part = QStringLiteral("A part of the session.");
        qmlRegisterUncreatableType<Session>(
            uri, 1, 0, "Session", QStringLiteral("The program builds the session with its services."));
        qmlRegisterUncreatableType<UserSettings>(uri, 1, 0, "UserSettings", part);
        qmlRegisterUncreatableType<TakeRecording>(uri, 1, 0, "TakeRecording", part);
        qmlRegisterUncreatableType<TakeReview>(uri, 1, 0, "TakeReview", part);
        qmlRegisterUncreatableType<TakeExport>(uri, 1, 0, "TakeExport", part);
        qmlRegisterUncreatableType<PlayingApplications>(uri, 1, 0, "PlayingApplications", part);
        qmlRegisterUncreatableType<SongListModel>(uri, 1, 0, "SongListModel", part);
        qmlRegisterUncreatableType<GlobalShortcut>(uri, 1, 0, "GlobalShortcut", part);
        return true;
    }();
    (void)registered;
}
