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
    property real labelWidth: Ink.captionWidth

    signal chosen(var value)

    spacing: 10

    ScreenText {
        objectName: "caption"
        Layout.preferredWidth: row.labelWidth
        Layout.maximumWidth: row.labelWidth
        text: row.label
        font: Ink.font(Ink.captionSize)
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
                delegate: FocusButton {
                    id: chip

                    required property var modelData
                    readonly property bool selected: modelData.value === row.selection

                    objectName: "chip:" + modelData.value
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 26
                    focusRing.gap: 1
                    focusRing.radius: 8
                    // One choice of several: a reader says which one is chosen.
                    Accessible.role: Accessible.RadioButton
                    Accessible.checkable: true
                    Accessible.checked: selected
                    text: modelData.title
                    onClicked: row.chosen(modelData.value)

                    contentItem: Text {
                        text: chip.text
                        font: Ink.font(Ink.smallSize, chip.selected ? Font.DemiBold : Font.Normal)
                        color: chip.selected ? Ink.textOnLight : Ink.dim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 1
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: font.pointSize * 0.8
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 7
                        color: chip.selected ? Ink.light : Ink.none
                    }
                }
            }
        }
    }
}
