import QtQuick
import QtQuick.Controls.Basic

// The name, the maker, the version and the licence.
Popup {
    id: about

    modal: true
    anchors.centerIn: parent
    width: 260
    padding: 22
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 12
        color: Ink.card
        border.color: Ink.line
    }

    contentItem: Column {
        spacing: 6
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tidemark"
            font: Ink.font(20, Font.DemiBold)
            color: Ink.text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Orvane"
            font: Ink.font(11, Font.Medium)
            color: Ink.faint
        }
        Text {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 8
            text: Qt.application.version
            font: Ink.font(12)
            color: Ink.dim
        }
        Text {
            objectName: "aboutLicence"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "GPL-3.0-or-later"
            font: Ink.font(12)
            color: Ink.dim
        }
    }
}
