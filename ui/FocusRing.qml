import QtQuick

// The ring around the control the keyboard has put its focus on; a click never shows it. Its user says when
// it shows: a control's visual focus, a text field's focus from Tab.
Rectangle {
    required property Item control
    property real gap: Ink.spacingLine

    anchors.fill: parent
    anchors.margins: -gap
    // Round around a small control, else as rounded as the controls it rings.
    radius: height / 2 < 12 ? height / 2 : 10
    color: Ink.none
    border.width: Ink.focusRingWidth
    border.color: Ink.focusRing
}
