#pragma once

#include "platform/global_shortcut.h"
#include "session/playing_applications.h"
#include "session/session.h"
#include "session/song_list_model.h"
#include "session/take_export.h"
#include "session/take_recording.h"
#include "session/take_review.h"
#include "session/user_settings.h"

#include <QtQml/qqmlregistration.h>

// The session's types as the module Tidemark names them (Session with its Phase, its parts and the song
// list model), so that views declare the part they show by its type, compare the phase with its enum and
// are checked against the types' properties. Declared here, by the window, so that the session stays on
// Qt Core; the module's type registration reads these declarations. None is creatable in QML.

struct SessionForeign {
    Q_GADGET
    QML_FOREIGN(Session)
    QML_NAMED_ELEMENT(Session)
    QML_UNCREATABLE("The program builds the session with its services.")
};

struct UserSettingsForeign {
    Q_GADGET
    QML_FOREIGN(UserSettings)
    QML_NAMED_ELEMENT(UserSettings)
    QML_UNCREATABLE("A part of the session.")
};

struct TakeRecordingForeign {
    Q_GADGET
    QML_FOREIGN(TakeRecording)
    QML_NAMED_ELEMENT(TakeRecording)
    QML_UNCREATABLE("A part of the session.")
};

struct TakeReviewForeign {
    Q_GADGET
    QML_FOREIGN(TakeReview)
    QML_NAMED_ELEMENT(TakeReview)
    QML_UNCREATABLE("A part of the session.")
};

struct TakeExportForeign {
    Q_GADGET
    QML_FOREIGN(TakeExport)
    QML_NAMED_ELEMENT(TakeExport)
    QML_UNCREATABLE("A part of the session.")
};

struct PlayingApplicationsForeign {
    Q_GADGET
    QML_FOREIGN(PlayingApplications)
    QML_NAMED_ELEMENT(PlayingApplications)
    QML_UNCREATABLE("A part of the session.")
};

struct SongListModelForeign {
    Q_GADGET
    QML_FOREIGN(SongListModel)
    QML_NAMED_ELEMENT(SongListModel)
    QML_UNCREATABLE("A part of the session.")
};

struct GlobalShortcutForeign {
    Q_GADGET
    QML_FOREIGN(GlobalShortcut)
    QML_NAMED_ELEMENT(GlobalShortcut)
    QML_UNCREATABLE("A part of the session.")
};
