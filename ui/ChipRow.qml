pragma ComponentBehavior: Bound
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

    spacing: Ink.spacingRow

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
        implicitHeight: Ink.chipHeight + 2 * Ink.spacingTiny
        radius: Ink.chipRowRadius
        color: Ink.raised

        RowLayout {
            anchors.fill: parent
            anchors.margins: Ink.spacingTiny
            spacing: Ink.spacingTiny

            Repeater {
                model: row.items
                // A radio button, so that a reader says which chip is chosen (in Qt 6.4 a control's role is its
                // type's). It takes the keyboard and a reader's Press as the window's other buttons do.
                delegate: RadioButton {
                    id: chip

                    required property var modelData
                    readonly property bool selected: modelData.value === row.selection

                    function choose() {
                        row.chosen(modelData.value)
                    }

                    objectName: "chip:" + modelData.value
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: Ink.chipHeight
                    padding: 0
                    spacing: 0
                    indicator: null
                    focusPolicy: Qt.TabFocus
                    // The chips follow the selection alone: a press chooses, and the row says what is chosen.
                    autoExclusive: false
                    checked: selected
                    text: modelData.title
                    onClicked: choose()
                    Accessible.onPressAction: choose()
                    Accessible.onToggleAction: choose()
                    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return
                                                                      || event.key === Qt.Key_Enter
                    Keys.onReturnPressed: choose()
                    Keys.onEnterPressed: choose()

                    FocusRing {
                        control: chip
                        visible: chip.visualFocus
                        gap: Ink.hairline
                        radius: Ink.chipRadius + gap
                        z: 10
                    }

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
                        radius: Ink.chipRadius
                        color: chip.selected ? Ink.light : Ink.none
                    }
                }
            }
        }
    }
}
