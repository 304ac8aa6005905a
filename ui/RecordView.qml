import QtQuick
import Tidemark
import QtQuick.Layouts

// The record screen, for the phases idle and recording: the record button, the elapsed time, the two
// meters and the status area, centred between the header and the bottom.
Item {
    id: view

    required property Session session

    readonly property TakeRecording take: session.recording
    readonly property bool recording: session.phase === Session.Phase.recording
    readonly property bool live: recording && !take.waiting

    function toggle() {
        if (recording)
            session.stopRecording()
        else
            session.startRecording(false)
    }

    Shortcut {
        sequence: "Space"
        enabled: view.visible
        onActivated: view.toggle()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 18
        spacing: 0

        Item { Layout.fillHeight: true }

        RecordButton {
            objectName: "recordButton"
            Layout.alignment: Qt.AlignHCenter
            recording: view.recording
            waiting: view.take.waiting
            onClicked: view.toggle()
        }

        Text {
            objectName: "elapsed"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 26
            text: L.clock(view.take.elapsed)
            font: Ink.font(Ink.clockSize, Font.Light)
            color: view.live ? Ink.text : Ink.faint
        }

        Column {
            objectName: "meters"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            width: 220
            spacing: 5
            opacity: view.recording ? 1.0 : 0.35
            MeterBar {
                objectName: "meterL"
                width: 220
                level: view.take.levelL
            }
            MeterBar {
                objectName: "meterR"
                width: 220
                level: view.take.levelR
            }
        }

        StatusArea {
            objectName: "status"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 26
            Layout.preferredWidth: 300
            session: view.session
        }

        Item { Layout.fillHeight: true }
    }
}
