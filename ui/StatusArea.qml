import QtQuick
import Tidemark

// What the record screen says under the meters: the first rule that holds picks the content. It keeps a
// minimum height so that the button and meters above do not jump when the text changes length.
Item {
    id: area

    required property TakeRecording take
    required property UserSettings settings
    required property bool recording
    required property string message
    required property bool lastTakeOffered
    required property real lastTakeLength

    signal openLastTakeRequested

    readonly property int rule: message !== "" ? 1
                              : recording && take.waiting ? 2
                              : recording && take.noSignal ? 3
                              : recording && take.lowLevel ? 4
                              : recording ? 5
                              : lastTakeOffered ? 6
                              : 7

    implicitWidth: Ink.columnWidth
    implicitHeight: Math.max(92, content.implicitHeight) // this area's own minimum

    // A centred text of the status area, wrapped to the area's width, lines 3 apart.
    component Line: ScreenText {
        id: line
        // Each rule's column is as wide as the area.
        width: Math.min(implicitWidth, parent ? parent.width : 0)
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        font: Ink.font(Ink.statusSize)
        color: Ink.dim
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        lineHeightMode: Text.FixedHeight
        lineHeight: metrics.height + Ink.spacingLine

        FontMetrics {
            id: metrics
            font: line.font
        }
    }

    Item {
        id: content
        width: area.width
        implicitHeight: children[area.rule - 1].implicitHeight

        Column {
            objectName: "messageRule"
            width: parent.width
            visible: area.rule === 1
            Line {
                objectName: "message"
                text: area.message
                color: Ink.rec
            }
        }
        Column {
            objectName: "waitingRule"
            width: parent.width
            spacing: Ink.spacingMedium
            visible: area.rule === 2
            Line { text: L.t.waiting }
            Line {
                objectName: "waitingLongText"
                visible: area.take.waitingLong
                text: L.t.waitLong
                color: Ink.faint
            }
            PillButton {
                objectName: "waitingSettingsButton"
                visible: area.take.waitingLong
                anchors.horizontalCenter: parent.horizontalCenter
                text: L.t.openSettings
                onClicked: area.take.openSoundSettings()
            }
        }
        Column {
            objectName: "noSignalRule"
            width: parent.width
            spacing: Ink.spacingMedium
            visible: area.rule === 3
            Line { text: L.t.waitLong }
            PillButton {
                objectName: "noSignalSettingsButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L.t.openSettings
                onClicked: area.take.openSoundSettings()
            }
        }
        Column {
            objectName: "lowLevelRule"
            width: parent.width
            visible: area.rule === 4
            Line { text: L.t.lowLevel }
        }
        Column {
            objectName: "recordingRule"
            width: parent.width
            visible: area.rule === 5
            Line { text: area.settings.autoStop ? L.t.recordingAuto : L.t.recording }
        }
        Column {
            objectName: "lastTakeRule"
            width: parent.width
            spacing: Ink.spacingMedium
            visible: area.rule === 6
            Line {
                objectName: "lastTakeText"
                text: L.fill(L.t.lastTake, L.clock(area.lastTakeLength))
                color: Ink.text
            }
            PillButton {
                objectName: "lastTakeButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L.t.openLastTake
                onClicked: area.openLastTakeRequested()
            }
        }
        // The instructions, aligned to their leading edge and centred as a block.
        Column {
            objectName: "instructionsRule"
            visible: area.rule === 7
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, area.width)
            spacing: 9 // the instructions' own rhythm, with the tagline's padding below

            Column {
                spacing: Ink.spacingLine
                bottomPadding: 7 // with the spacing, the tagline's own gap above the steps
                ScreenText {
                    width: Math.min(implicitWidth, area.width)
                    text: L.t.tagline
                    font: Ink.font(Ink.leadSize, Font.DemiBold)
                    color: Ink.text
                    wrapMode: Text.Wrap
                }
                ScreenText {
                    width: Math.min(implicitWidth, area.width)
                    text: L.t.tagline2
                    font: Ink.font(Ink.captionSize)
                    color: Ink.faint
                    wrapMode: Text.Wrap
                }
            }
            Step { n: 1; text: L.t.step1 }
            Step { n: 2; text: L.t.step2 }
            Step { n: 3; text: L.t.step3 }
        }
    }
}
