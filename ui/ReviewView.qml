pragma ComponentBehavior: Bound
import QtQuick
import Tidemark
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The review screen: the songs of the take, the mastering card and the export button.
Item {
    id: view

    required property TakeReview review
    // The mastering and the file names the export follows.
    required property UserSettings settings
    // Why the last export failed, while it is the session's message.
    required property string message

    signal exportRequested

    readonly property int count: rows.count
    readonly property bool canExport: count > 0 && review.namesProblem === ""

    // The caption column shared by every chip row: the widest of the three captions in the font that
    // draws them, rounded up, plus 2, and never narrower than 34.
    readonly property int chipLabelWidth: Math.max(Ink.captionWidth, Math.ceil(Math.max(toneWidth.advanceWidth,
                                                                          levelWidth.advanceWidth,
                                                                          fileWidth.advanceWidth)) + Ink.spacingTiny)
    TextMetrics { id: toneWidth; font: Ink.font(Ink.captionSize); text: L.t.tone }
    TextMetrics { id: levelWidth; font: Ink.font(Ink.captionSize); text: L.t.level }
    TextMetrics { id: fileWidth; font: Ink.font(Ink.captionSize); text: L.t.file }

    function exportAll() {
        if (canExport)
            view.exportRequested()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible && view.canExport
        onActivated: view.exportAll()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Ink.spacingWide

        RowLayout {
            Layout.leftMargin: Ink.textMargin
            Layout.rightMargin: Ink.textMargin
            Layout.topMargin: Ink.spacingNarrow
            ScreenText {
                objectName: "songCount"
                text: L.count(L.t, "count", view.count)
                font: Ink.font(Ink.titleSize, Font.DemiBold)
                color: Ink.text
            }
            Item { Layout.fillWidth: true }
            ScreenText {
                objectName: "totalLength"
                text: L.clock(view.review.totalDuration)
                font: Ink.font(Ink.smallSize)
                color: Ink.faint
            }
        }

        Flickable {
            id: list
            objectName: "songList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: songCard.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            // More songs than the list shows: a row its edge cuts fades into the card, and the bar stays in
            // sight, so the list is seen to go on before anyone scrolls it.
            readonly property bool overflows: contentHeight > height + 0.5
            readonly property bool moreAbove: overflows && contentY > 0.5
            readonly property bool moreBelow: overflows && contentY + height < contentHeight - 0.5

            // Scrolls the row holding `item` into sight, clear of the fades, when the item is in the list.
            function reveal(item) {
                let row = item
                while (row && row.parent !== songColumn)
                    row = row.parent
                if (!row)
                    return
                const top = songCard.y + row.y
                const bottom = top + row.height
                if (top - Ink.listFade < contentY)
                    contentY = Math.max(0, top - Ink.listFade)
                else if (bottom + Ink.listFade > contentY + height)
                    contentY = Math.max(0, Math.min(contentHeight - height, bottom + Ink.listFade - height))
            }

            // Tab into a row the edge hides brings it into sight.
            Connections {
                target: view.Window.window
                function onActiveFocusItemChanged() {
                    list.reveal(view.Window.activeFocusItem)
                }
            }

            ScrollBar.vertical: ScrollBar {
                id: songScrollBar
                policy: list.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                contentItem: Rectangle {
                    objectName: "songScrollThumb"
                    implicitWidth: Ink.scrollThumbWidth
                    radius: Ink.scrollThumbWidth / 2
                    color: songScrollBar.pressed ? Ink.dim : Ink.faint
                }
            }

            Rectangle {
                id: songCard
                x: Ink.margin
                width: list.width - 2 * Ink.margin
                height: songColumn.implicitHeight
                radius: Ink.cardRadius
                color: Ink.card

                Column {
                    id: songColumn
                    width: parent.width
                    Repeater {
                        id: rows
                        model: view.review.songModel
                        delegate: SongRow {
                            width: songColumn.width
                            review: view.review
                            last: index === rows.count - 1
                        }
                    }
                }
            }

            // The fades over the cut edges: the one below, and the one above turned over.
            Repeater {
                model: 2
                delegate: Rectangle {
                    required property int index
                    readonly property bool above: index === 0
                    objectName: above ? "moreAbove" : "moreBelow"
                    visible: above ? list.moreAbove : list.moreBelow
                    x: songCard.x
                    y: above ? list.contentY : list.contentY + list.height - height
                    z: 1
                    width: songCard.width
                    height: Ink.listFade
                    rotation: above ? 180 : 0
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(Ink.card.r, Ink.card.g, Ink.card.b, 0) }
                        GradientStop { position: 1; color: Ink.card }
                    }
                }
            }
        }

        // The names the songs get, typed: each row shows its own as the template changes.
        RowLayout {
            objectName: "fileNames"
            Layout.fillWidth: true
            Layout.leftMargin: Ink.textMargin
            Layout.rightMargin: Ink.textMargin
            spacing: Ink.spacingMedium
            ScreenText {
                text: L.t.fileNames
                font: Ink.font(Ink.captionSize)
                color: Ink.dim
            }
            TextField {
                id: namesField
                objectName: "namesField"
                Layout.fillWidth: true
                font: Ink.font(Ink.captionSize)
                color: Ink.text
                selectionColor: Ink.selection
                selectedTextColor: Ink.text
                topPadding: Ink.spacingLine
                bottomPadding: Ink.spacingLine
                leftPadding: Ink.spacingNarrow
                rightPadding: Ink.spacingNarrow
                background: Rectangle {
                    radius: Ink.fieldRadius
                    color: Ink.raised
                }
                text: view.settings.fileNames
                onTextEdited: view.settings.fileNames = text
                Accessible.name: L.t.fileNames
                Accessible.description: view.review.namesProblem
                FocusRing {
                    control: namesField
                    radius: Ink.fieldRadius
                    visible: namesField.activeFocus && (namesField.focusReason === Qt.TabFocusReason
                                                        || namesField.focusReason === Qt.BacktabFocusReason)
                }
            }
        }

        ScreenText {
            objectName: "namesProblem"
            Layout.fillWidth: true
            Layout.leftMargin: Ink.textMargin
            Layout.rightMargin: Ink.textMargin
            visible: text !== ""
            text: view.review.namesProblem
            font: Ink.font(Ink.captionSize)
            color: Ink.rec
            wrapMode: Text.Wrap
        }

        MasteringCard {
            objectName: "masteringCard"
            Layout.fillWidth: true
            Layout.leftMargin: Ink.margin
            Layout.rightMargin: Ink.margin
            settings: view.settings
            labelWidth: view.chipLabelWidth
        }

        ScreenText {
            objectName: "reviewMessage"
            Layout.fillWidth: true
            Layout.leftMargin: Ink.textMargin
            Layout.rightMargin: Ink.textMargin
            visible: view.message !== ""
            text: view.message
            font: Ink.font(Ink.captionSize)
            color: Ink.rec
            wrapMode: Text.Wrap
        }

        PillButton {
            objectName: "exportButton"
            primary: true
            Layout.fillWidth: true
            Layout.leftMargin: Ink.margin
            Layout.rightMargin: Ink.margin
            Layout.bottomMargin: Ink.margin
            enabled: view.canExport
            text: L.count(L.t, "export", view.count)
            onClicked: view.exportAll()
        }
    }
}
