import QtQuick

// The large rounded button: primary (light) or secondary (dark).
FocusButton {
    id: pill

    property bool primary: false
    property color labelColor: primary ? Ink.textOnLight : Ink.text
    readonly property real cornerRadius: primary ? Ink.primaryRadius : Ink.pillRadius

    leftPadding: Ink.margin
    rightPadding: Ink.margin
    topPadding: 0
    bottomPadding: 0
    implicitHeight: primary ? Ink.primaryHeight : Ink.pillHeight
    implicitWidth: leftPadding + contentItem.implicitWidth + rightPadding
    opacity: !enabled ? 0.4 : pressed ? 0.75 : 1.0

    contentItem: Text {
        text: pill.text
        font: Ink.font(pill.primary ? Ink.buttonSize : Ink.smallSize, Font.DemiBold)
        color: pill.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // A long translation (the done screen's two half-width buttons in German) shrinks a little, as the
        // chips do, before it would lose letters.
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: font.pointSize * 0.8
        elide: Text.ElideRight
    }

    focusRing.radius: cornerRadius + focusRing.gap

    background: Rectangle {
        radius: pill.cornerRadius
        color: pill.primary ? Ink.light : Ink.raised
    }
}
