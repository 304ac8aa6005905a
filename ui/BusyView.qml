import QtQuick
import QtQuick.Controls.Basic

// While a take is analysed (a spinner) or exported (a bar that follows the progress).
Item {
    id: view

    property string title
    // Absent (undefined) while analysing: the indicator then spins.
    property var progress

    Column {
        anchors.centerIn: parent
        spacing: Ink.margin

        BusyIndicator {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.progress === undefined
            running: visible
            implicitWidth: Ink.spinner
            implicitHeight: Ink.spinner
            palette.dark: Ink.dim
            Accessible.name: view.title
        }
        ProgressBar {
            id: bar
            objectName: "progressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.progress !== undefined
            width: Ink.progressWidth
            from: 0
            to: 1
            value: view.progress === undefined ? 0 : view.progress
            Accessible.name: view.title
            background: Rectangle {
                implicitWidth: Ink.progressWidth
                implicitHeight: Ink.progressHeight
                radius: height / 2
                color: Ink.raised
            }
            contentItem: Item {
                implicitHeight: Ink.progressHeight
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: height / 2
                    color: Ink.white
                }
            }
        }
        ScreenText {
            objectName: "busyTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.title
            font: Ink.font(Ink.bodySize)
            color: Ink.dim
        }
    }
}
