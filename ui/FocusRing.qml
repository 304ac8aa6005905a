import QtQuick

// The ring around the control the keyboard has put its focus on; a click never shows it.
Rectangle {
    required property Item control
    property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: height / 2 < 12 ? height / 2 : 10
    color: Ink.none
    border.width: 2
    border.color: Ink.focusRing
    visible: control.visualFocus === true
}
