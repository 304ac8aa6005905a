import QtQuick
import Tidemark
import QtQuick.Controls.Basic

// The whole content of the window: the header, and under it the screen of the session's phase. It also
// asks before a take that was never exported, or an earlier run's last take, is thrown away.
Rectangle {
    id: root

    required property Session session
    property bool confirmDiscard: false
    property var buttonsLeft: []
    property var buttonsRight: ["minimise", "close"]

    readonly property int phase: session.phase

    color: Ink.bg

    // Menus, dialogs and tooltips take their colours from here.
    palette {
        window: Ink.card
        windowText: Ink.text
        base: Ink.raised
        text: Ink.text
        button: Ink.raised
        buttonText: Ink.text
        brightText: Ink.white
        highlight: Ink.highlight
        highlightedText: Ink.text
        light: Ink.raised
        midlight: Ink.midlight
        mid: Ink.raised
        dark: Ink.dim
        shadow: Ink.shadow
        toolTipBase: Ink.raised
        toolTipText: Ink.text
        placeholderText: Ink.faint
    }

    function openSettings() {
        header.openSettings()
    }

    function requestNewTake() {
        if (session.exporter.exported)
            session.reset()
        else
            confirmDiscard = true
    }

    // Dragging anywhere on the background moves the window.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: if (root.Window.window) root.Window.window.startSystemMove()
    }

    Header {
        id: header
        objectName: "header"
        width: parent.width
        phase: root.phase
        settings: root.session.settings
        applications: root.session.applications
        exporter: root.session.exporter
        shortcut: root.session.shortcut
        buttonsLeft: root.buttonsLeft
        buttonsRight: root.buttonsRight
        onNewTakeRequested: root.requestNewTake()
    }

    Item {
        id: screens
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        RecordView {
            objectName: "recordView"
            anchors.fill: parent
            visible: root.phase === Session.Phase.idle || root.phase === Session.Phase.recording
            take: root.session.recording
            settings: root.session.settings
            recording: root.phase === Session.Phase.recording
            message: root.session.message
            lastTakeOffered: root.session.lastTakeOffered
            lastTakeLength: root.session.lastTakeLength
            onStartRequested: root.session.startRecording(false)
            onStopRequested: root.session.stopRecording()
            onDiscardAsked: root.confirmDiscard = true
            onOpenLastTakeRequested: root.session.openLastTake()
        }
        BusyView {
            objectName: "busyView"
            anchors.fill: parent
            visible: root.phase === Session.Phase.analyzing || root.phase === Session.Phase.exporting
            title: root.phase === Session.Phase.exporting ? L.t.exporting : L.t.finding
            progress: root.phase === Session.Phase.exporting ? root.session.exporter.progress : undefined
        }
        ReviewView {
            objectName: "reviewView"
            anchors.fill: parent
            visible: root.phase === Session.Phase.review
            review: root.session.review
            settings: root.session.settings
            message: root.session.message
            onExportRequested: root.session.exportTo("")
        }
        DoneView {
            objectName: "doneView"
            anchors.fill: parent
            visible: root.phase === Session.Phase.done
            exporter: root.session.exporter
            onBackRequested: root.session.backToReview()
            onAgainRequested: root.session.reset()
        }
    }

    Dialog {
        id: discardDialog
        objectName: "discardDialog"
        visible: root.confirmDiscard
        onClosed: root.confirmDiscard = false
        modal: true
        anchors.centerIn: parent
        width: parent.width - 3 * Ink.margin
        padding: Ink.spacingDialog
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // The keyboard goes with the question: Tab to its buttons, Escape to leave it.
        focus: true
        background: PopupCard {}
        contentItem: Column {
            objectName: "discardQuestion"
            spacing: Ink.margin
            ScreenText {
                objectName: "discardText"
                width: parent.width
                // In the idle screen the question is about an earlier run's take, which may have been
                // exported.
                text: root.phase === Session.Phase.idle && root.session.lastTakeExported
                      ? L.t.discardSavedQ : L.t.discardQ
                font: Ink.font(Ink.bodySize)
                color: Ink.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            PillButton {
                objectName: "discardYes"
                width: parent.width
                text: L.t.discardYes
                labelColor: Ink.rec
                onClicked: {
                    // In the idle screen the take asked about is an earlier run's, and the user wants to
                    // record.
                    if (root.phase === Session.Phase.idle)
                        root.session.startRecording(false)
                    else
                        root.session.reset()
                    discardDialog.close()
                }
            }
            PillButton {
                objectName: "discardCancel"
                width: parent.width
                text: L.t.cancel
                onClicked: discardDialog.close()
            }
        }
    }
}
