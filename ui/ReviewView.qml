pragma ComponentBehavior: Bound
import QtQuick
import Tidemark
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The review screen: the songs of the take, the mastering card and the export button.
Item {
    id: view

    required property Session session

    readonly property int count: rows.count
    readonly property bool canExport: count > 0

    // The caption column shared by every chip row: the widest of the three captions in the font that
    // draws them, rounded up, plus 2, and never narrower than 34.
    readonly property int chipLabelWidth: Math.max(34, Math.ceil(Math.max(toneWidth.advanceWidth,
                                                                          levelWidth.advanceWidth,
                                                                          fileWidth.advanceWidth)) + 2)
    TextMetrics { id: toneWidth; font: Ink.font(11.5); text: L.t.tone }
    TextMetrics { id: levelWidth; font: Ink.font(11.5); text: L.t.level }
    TextMetrics { id: fileWidth; font: Ink.font(11.5); text: L.t.file }

    function exportAll() {
        if (canExport)
            session.exportTo("")
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible && view.canExport
        onActivated: view.exportAll()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 6
            Text {
                objectName: "songCount"
                text: L.count(L.t, "count", view.count)
                font: Ink.font(20, Font.DemiBold)
                color: Ink.text
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "totalLength"
                text: L.clock(view.session.review.totalDuration)
                font: Ink.font(12)
                color: Ink.faint
            }
        }

        Flickable {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: songCard.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Rectangle {
                id: songCard
                x: 16
                width: list.width - 32
                height: songColumn.implicitHeight
                radius: 12
                color: Ink.card

                Column {
                    id: songColumn
                    width: parent.width
                    Repeater {
                        id: rows
                        model: view.session.review.songModel
                        delegate: SongRow {
                            width: songColumn.width
                            review: view.session.review
                            last: index === rows.count - 1
                        }
                    }
                }
            }
        }

        MasteringCard {
            objectName: "masteringCard"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            settings: view.session.settings
            labelWidth: view.chipLabelWidth
        }

        Text {
            objectName: "reviewMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            visible: view.session.message !== ""
            text: view.session.message
            font: Ink.font(11.5)
            color: Ink.rec
            wrapMode: Text.Wrap
        }

        PillButton {
            objectName: "exportButton"
            primary: true
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            enabled: view.canExport
            text: L.count(L.t, "export", view.count)
            onClicked: view.exportAll()
        }
    }
}
