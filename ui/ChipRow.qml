import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A captioned row of mutually exclusive choices. `items` holds {title, value} pairs; the chip whose value
// equals `selection` is drawn selected. Choosing a chip reports its value, even when already selected.
RowLayout {
    id: row

    property string label
    property var items: []
    property var selection
    // Shared by every chip row so that the chips line up (see ReviewView's chipLabelWidth).
    property real labelWidth: 34

    signal chosen(var value)

    spacing: 10

    Text {
        objectName: "caption"
        Layout.preferredWidth: row.labelWidth
        Layout.maximumWidth: row.labelWidth
        text: row.label
        font: Ink.font(11.5)
        color: Ink.faint
        maximumLineCount: 1
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 26 + 4
        radius: 9
        color: Ink.raised

        RowLayout {
            anchors.fill: parent
            anchors.margins: 2
            spacing: 2

            Repeater {
                model: row.items
                delegate: AbstractButton {
                    id: chip

                    required property var modelData
                    readonly property bool selected: modelData.value === row.selection

                    objectName: "chip:" + modelData.value
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 26
                    focusPolicy: Qt.NoFocus
                    text: modelData.title
                    onClicked: row.chosen(modelData.value)

                    contentItem: Text {
                        text: chip.text
                        font: Ink.font(12, chip.selected ? Font.DemiBold : Font.Normal)
                        color: chip.selected ? "black" : Ink.dim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 1
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: font.pointSize * 0.8
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 7
                        color: chip.selected ? Qt.rgba(1, 1, 1, 0.92) : "transparent"
                    }
                }
            }
        }
    }
}
