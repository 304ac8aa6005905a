import QtQuick
import QtQuick.Controls.Basic

// The name, the maker, the version and the licence.
Popup {
    id: about

    modal: true
    anchors.centerIn: parent
    width: Ink.aboutWidth
    padding: Ink.spacingPopup
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Escape closes it only while it has the keyboard.
    focus: true
    background: PopupCard {}

    contentItem: Column {
        spacing: Ink.spacingNarrow
        ScreenText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tidemark"
            font: Ink.font(Ink.titleSize, Font.DemiBold)
            color: Ink.text
        }
        ScreenText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Orvane"
            font: Ink.font(Ink.noteSize, Font.Medium)
            color: Ink.faint
        }
        ScreenText {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: Ink.spacingMedium
            text: Qt.application.version
            font: Ink.font(Ink.smallSize)
            color: Ink.dim
        }
        ScreenText {
            objectName: "aboutLicence"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "GPL-3.0-or-later"
            font: Ink.font(Ink.smallSize)
            color: Ink.dim
        }
    }
}
