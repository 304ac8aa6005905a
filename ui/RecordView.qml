import QtQuick
import Tidemark
import QtQuick.Layouts

// The record screen, for the phases idle and recording: the record button, the elapsed time, the two
// meters, what plays and the songs so far, the dropouts of the take under way and the status area, centred
// between the header and the bottom.
Item {
    id: view

    required property TakeRecording take
    // Only `autoStop`, which the status area's line while recording follows.
    required property UserSettings settings
    required property bool recording
    // The session's message, shown by the status area before anything else.
    required property string message
    // The last take of an earlier run, offered until a new take or the user removes it.
    required property bool lastTakeOffered
    required property real lastTakeLength

    readonly property bool live: recording && !take.waiting

    signal startRequested
    signal stopRequested
    // A new take would remove the last take of an earlier run: the user is asked first.
    signal discardAsked
    signal openLastTakeRequested

    function toggle() {
        if (recording)
            view.stopRequested()
        else if (lastTakeOffered)
            view.discardAsked()
        else
            view.startRequested()
    }

    Shortcut {
        sequence: "Space"
        enabled: view.visible
        onActivated: view.toggle()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: Ink.spacingDialog
        spacing: 0

        Item { Layout.fillHeight: true }

        RecordButton {
            objectName: "recordButton"
            Layout.alignment: Qt.AlignHCenter
            recording: view.recording
            waiting: view.take.waiting
            onClicked: view.toggle()
        }

        ScreenText {
            objectName: "elapsed"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingSection
            text: L.clock(view.take.elapsed)
            font: Ink.font(Ink.clockSize, Font.Light)
            color: view.live ? Ink.text : Ink.faint
        }

        Column {
            objectName: "meters"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingCard
            Layout.preferredWidth: Ink.meterWidth
            spacing: 5 // the two meters' own gap
            opacity: view.recording ? 1.0 : 0.35
            MeterBar {
                objectName: "meterL"
                width: Ink.meterWidth
                level: view.take.levelL
            }
            MeterBar {
                objectName: "meterR"
                width: Ink.meterWidth
                level: view.take.levelR
            }
        }

        // The title the take follows and the songs it holds so far, each only when there is something to say.
        // The lines keep their room while idle so that nothing above them moves when a take starts; a long
        // title is cut short on screen, and read whole.
        Column {
            objectName: "playing"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingWide
            Layout.preferredWidth: Ink.columnWidth
            Layout.preferredHeight: nowLine.implicitHeight + spacing + songsLine.implicitHeight
            spacing: Ink.spacingSmall
            ScreenText {
                id: nowLine
                objectName: "nowPlaying"
                visible: view.recording && view.take.nowTitle !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: L.fill(L.t.nowPlaying, view.take.nowArtist === "" ? view.take.nowTitle
                             : L.fill(L.t.titleByArtist, view.take.nowTitle, view.take.nowArtist))
                font: Ink.font(Ink.captionSize)
                color: Ink.dim
            }
            ScreenText {
                id: songsLine
                objectName: "songsSoFar"
                visible: view.recording && view.take.songsSoFar >= 1
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: L.count(L.t, "songsSoFar", view.take.songsSoFar)
                font: Ink.font(Ink.captionSize)
                color: Ink.faint
            }
        }

        // How long the take can go on before its disk is too full, and the warning once that is short. The
        // line keeps its place while idle so that nothing above it moves when a take starts.
        Column {
            objectName: "disk"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingWide
            Layout.preferredWidth: Ink.columnWidth
            spacing: Ink.spacingSmall
            ScreenText {
                objectName: "diskLeft"
                width: parent.width
                opacity: view.recording && view.take.diskSecondsLeft >= 0 ? 1 : 0
                horizontalAlignment: Text.AlignHCenter
                text: L.timeLeft(L.t, view.take.diskSecondsLeft)
                font: Ink.font(Ink.captionSize)
                color: view.take.diskLow ? Ink.rec : Ink.faint
            }
            ScreenText {
                objectName: "diskLowText"
                visible: view.recording && view.take.diskLow
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L.t.diskLow
                font: Ink.font(Ink.captionSize)
                color: Ink.rec
            }
            ScreenText {
                objectName: "takeDropouts"
                visible: view.recording && view.take.dropoutCount > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L.count(L.t, "dropoutsSoFar", view.take.dropoutCount)
                font: Ink.font(Ink.captionSize)
                color: Ink.rec
            }
        }

        StatusArea {
            objectName: "status"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingSection
            Layout.preferredWidth: Ink.columnWidth
            take: view.take
            settings: view.settings
            recording: view.recording
            message: view.message
            lastTakeOffered: view.lastTakeOffered
            lastTakeLength: view.lastTakeLength
            onOpenLastTakeRequested: view.openLastTakeRequested()
        }

        Item { Layout.fillHeight: true }
    }
}
