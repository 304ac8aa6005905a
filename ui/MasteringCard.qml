import QtQuick
import Tidemark
import QtQuick.Layouts

// Mastering on or off, its tone and level, and the export file format. The tone and level rows appear
// and disappear with a 0.16 s ease-out; the file row always stays.
Rectangle {
    id: card

    required property UserSettings settings
    property real labelWidth: Ink.captionWidth

    radius: Ink.cardRadius
    color: Ink.card
    implicitHeight: column.implicitHeight + 2 * Ink.spacingCard

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: Ink.spacingCard

        RowLayout {
            width: parent.width
            Column {
                spacing: Ink.spacingTiny
                ScreenText {
                    id: masteringTitle
                    text: "Mastering"
                    font: Ink.font(Ink.bodySize, Font.DemiBold)
                    color: Ink.text
                }
                ScreenText {
                    objectName: "masterHint"
                    width: Math.min(implicitWidth, column.width - masterSwitch.width - Ink.spacingWide)
                    text: card.settings.masterEnabled ? L.t.masterOn : L.t.masterOff
                    font: Ink.font(Ink.noteSize)
                    color: Ink.faint
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.fillWidth: true }
            // A switch: a reader hears it as a check box named after the card.
            FocusButton {
                id: masterSwitch
                objectName: "masterSwitch"
                checkable: true
                checked: card.settings.masterEnabled
                onToggled: card.settings.masterEnabled = checked
                Accessible.role: Accessible.CheckBox
                Accessible.name: masteringTitle.text
                Accessible.checkable: true
                Accessible.checked: checked
                padding: 0
                focusRing.radius: height / 2 + focusRing.gap
                background: null
                contentItem: Rectangle {
                    implicitWidth: Ink.switchWidth
                    implicitHeight: Ink.switchHeight
                    radius: height / 2
                    color: masterSwitch.checked ? Ink.ok : Ink.raised
                    Rectangle {
                        x: masterSwitch.checked ? parent.width - width - Ink.spacingTiny : Ink.spacingTiny
                        anchors.verticalCenter: parent.verticalCenter
                        width: Ink.switchKnob
                        height: Ink.switchKnob
                        radius: height / 2
                        color: Ink.white
                    }
                }
            }
        }

        Item {
            id: masteringRows
            objectName: "masteringRows"
            width: parent.width
            height: card.settings.masterEnabled ? Ink.spacingWide + toneRow.implicitHeight + Ink.spacingWide + levelRow.implicitHeight : 0
            visible: height > 0
            clip: true
            Behavior on height {
                // The standard ease-out curve, cubic (0, 0, 0.58, 1).
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }

            ChipRow {
                id: toneRow
                objectName: "toneRow"
                y: Ink.spacingWide
                width: parent.width
                labelWidth: card.labelWidth
                label: L.t.tone
                items: [{ "title": L.t.natural, "value": "natural" },
                        { "title": L.t.warm, "value": "warm" },
                        { "title": L.t.bright, "value": "bright" }]
                selection: card.settings.masterTone
                onChosen: value => card.settings.masterTone = value
            }
            ChipRow {
                id: levelRow
                objectName: "levelRow"
                y: Ink.spacingWide + toneRow.implicitHeight + Ink.spacingWide
                width: parent.width
                labelWidth: card.labelWidth
                label: L.t.level
                items: [{ "title": L.t.standard, "value": false },
                        { "title": L.t.loud, "value": true }]
                selection: card.settings.masterLoud
                onChosen: value => card.settings.masterLoud = value
            }
        }

        Item {
            width: Ink.hairline
            height: Ink.spacingWide
        }
        ChipRow {
            objectName: "fileRow"
            width: parent.width
            labelWidth: card.labelWidth
            label: L.t.file
            items: card.settings.formatChoices
            selection: card.settings.format
            onChosen: value => card.settings.format = value
        }
    }
}
