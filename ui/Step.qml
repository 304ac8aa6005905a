import QtQuick

// One numbered instruction of the record screen.
Row {
    id: step

    property int n
    property string text

    spacing: Ink.spacingRow

    Rectangle {
        width: Ink.stepBadge
        height: Ink.stepBadge
        radius: height / 2
        color: Ink.raised
        anchors.verticalCenter: parent.verticalCenter
        ScreenText {
            anchors.centerIn: parent
            text: String(step.n)
            font: Ink.font(Ink.stepSize, Font.DemiBold)
            color: Ink.dim
        }
    }
    ScreenText {
        anchors.verticalCenter: parent.verticalCenter
        text: step.text
        font: Ink.font(Ink.statusSize)
        color: Ink.dim
    }
}
