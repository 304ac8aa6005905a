pragma ComponentBehavior: Bound
import QtQuick
import Tidemark
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One song of the review list: its cover, preview, name, the artist and album its now-playing mark gave
// (editable like the name), the file name its export will give it, join and remove (while the pointer is
// over the row), the dropouts it holds, and its length. A separator follows every row but the last.
Item {
    id: songRow

    required property TakeReview review
    required property int index
    // The roles of the song list model the row shows.
    required property string id
    required property string name
    required property real seconds
    // The seconds into the song where its dropouts begin.
    required property list<real> dropoutSeconds
    required property string artist
    required property string album
    required property bool marked
    required property url cover
    required property string fileName
    property bool last: false

    readonly property string lengthText: L.clock(seconds)
    // The separator starts under the name of a song without a cover.
    readonly property real separatorIndent: Ink.spacingRow + Ink.previewSize + Ink.spacingRow
    // Join and remove show under the pointer, and while the keyboard is in the row, so Tab reaches them.
    readonly property bool keyboardInside: previewButton.activeFocus || nameField.activeFocus || artistField.activeFocus
                                           || albumField.activeFocus || joinButton.activeFocus
                                           || removeButton.activeFocus
    property bool hover: hoverHandler.hovered || keyboardInside
    readonly property real contentHeight: Math.max(Ink.rowHeight, texts.implicitHeight + Ink.spacingWide)

    implicitHeight: contentHeight + (last ? 0 : Ink.hairline)

    HoverHandler { id: hoverHandler }

    RowLayout {
        height: songRow.contentHeight
        anchors.leftMargin: Ink.spacingRow
        anchors.rightMargin: Ink.spacingRow
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Ink.spacingRow

        Image {
            objectName: "cover"
            visible: source != ""
            source: songRow.cover
            Layout.preferredWidth: Ink.coverSize
            Layout.preferredHeight: Ink.coverSize
            // Decoded at twice its size, sharp on a screen that doubles it.
            sourceSize.width: 2 * Ink.coverSize
            sourceSize.height: 2 * Ink.coverSize
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            Accessible.role: Accessible.Graphic
            Accessible.name: L.t.cover
        }

        FocusButton {
            id: previewButton
            objectName: "previewButton"
            implicitWidth: Ink.previewSize
            implicitHeight: Ink.previewSize
            Accessible.name: L.t.preview
            onClicked: songRow.review.togglePreview(songRow.id)
            background: Rectangle {
                radius: height / 2
                color: Ink.raised
            }
            contentItem: Item {
                BusyIndicator {
                    anchors.centerIn: parent
                    width: Ink.spinnerSmall
                    height: Ink.spinnerSmall
                    running: visible
                    visible: songRow.review.preparingId === songRow.id
                }
                Glyph {
                    anchors.centerIn: parent
                    visible: songRow.review.preparingId !== songRow.id
                    name: songRow.review.playingId === songRow.id ? "stop" : "play"
                    size: Ink.glyphTiny
                    color: Ink.text
                }
            }
        }

        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            spacing: Ink.hairline

            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                padding: 0
                background: null
                font: Ink.font(Ink.bodySize)
                color: Ink.text
                selectionColor: Ink.selection
                selectedTextColor: Ink.text
                text: songRow.name
                onTextEdited: songRow.review.rename(songRow.index, text)
                // Read with the song's length, as the row shows them side by side.
                Accessible.name: text
                Accessible.description: songRow.lengthText
                Accessible.onDescriptionChanged: Accessible.description = songRow.lengthText
                FocusRing {
                    control: nameField
                    radius: Ink.fieldRadius
                    visible: nameField.activeFocus && (nameField.focusReason === Qt.TabFocusReason
                                                       || nameField.focusReason === Qt.BacktabFocusReason)
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: editMenu.popup()
                }
                Menu {
                    id: editMenu
                    objectName: "editMenu"
                    MenuItem {
                        objectName: "edit:undo"
                        text: L.t.undo
                        enabled: nameField.canUndo
                        onTriggered: nameField.undo()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "edit:cut"
                        text: L.t.cut
                        enabled: nameField.selectedText !== ""
                        onTriggered: nameField.cut()
                    }
                    MenuItem {
                        objectName: "edit:copy"
                        text: L.t.copy
                        enabled: nameField.selectedText !== ""
                        onTriggered: nameField.copy()
                    }
                    MenuItem {
                        objectName: "edit:paste"
                        text: L.t.paste
                        enabled: nameField.canPaste
                        onTriggered: nameField.paste()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "edit:selectAll"
                        text: L.t.selectAll
                        onTriggered: nameField.selectAll()
                    }
                }
            }

            // Only what a now-playing mark said: a song no mark named shows its title alone.
            Row {
                id: creditLine
                visible: songRow.marked
                Layout.fillWidth: true
                spacing: Ink.spacingNarrow
                TextMetrics { id: artistWidth; font: artistField.font; text: artistField.text }
                TextMetrics { id: artistHint; font: artistField.font; text: L.t.artist }
                TextField {
                    id: artistField
                    objectName: "artistField"
                    width: Math.min(Math.ceil(Math.max(artistWidth.advanceWidth, artistHint.advanceWidth))
                                    + leftPadding + rightPadding + Ink.spacingTiny, creditLine.width / 2)
                    padding: 0
                    background: null
                    font: Ink.font(Ink.captionSize)
                    color: Ink.dim
                    placeholderText: L.t.artist
                    placeholderTextColor: Ink.faint
                    selectionColor: Ink.selection
                    selectedTextColor: Ink.text
                    text: songRow.artist
                    onTextEdited: songRow.review.setArtist(songRow.index, text)
                    Accessible.name: L.t.artist
                    FocusRing {
                        control: artistField
                        radius: Ink.fieldRadius
                        visible: artistField.activeFocus && (artistField.focusReason === Qt.TabFocusReason
                                                             || artistField.focusReason === Qt.BacktabFocusReason)
                    }
                }
                ScreenText {
                    id: creditDot
                    text: "·"
                    font: Ink.font(Ink.captionSize)
                    color: Ink.faint
                }
                TextField {
                    id: albumField
                    objectName: "albumField"
                    width: creditLine.width - artistField.width - creditDot.width - 2 * creditLine.spacing
                    padding: 0
                    background: null
                    font: Ink.font(Ink.captionSize)
                    color: Ink.dim
                    placeholderText: L.t.album
                    placeholderTextColor: Ink.faint
                    selectionColor: Ink.selection
                    selectedTextColor: Ink.text
                    text: songRow.album
                    onTextEdited: songRow.review.setAlbum(songRow.index, text)
                    Accessible.name: L.t.album
                    FocusRing {
                        control: albumField
                        radius: Ink.fieldRadius
                        visible: albumField.activeFocus && (albumField.focusReason === Qt.TabFocusReason
                                                            || albumField.focusReason === Qt.BacktabFocusReason)
                    }
                }
            }

            ScreenText {
                objectName: "fileName"
                visible: text !== ""
                Layout.fillWidth: true
                // In line with the name above it.
                leftPadding: nameField.leftPadding
                text: songRow.fileName
                elide: Text.ElideMiddle
                font: Ink.font(Ink.captionSize)
                color: Ink.faint
            }
        }

        FocusButton {
            id: joinButton
            objectName: "joinButton"
            // Always laid out, shown only on hover: a button that joined the layout on the first hover was
            // drawn for a moment where the play button is, and took the click meant for it.
            readonly property bool offered: songRow.hover && songRow.index >= 1
            opacity: offered ? 1 : 0
            enabled: offered
            implicitWidth: Ink.narrowButtonWidth
            implicitHeight: Ink.iconButtonSize
            Accessible.name: L.t.joinHelp
            ToolTip.text: L.t.joinHelp
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onClicked: songRow.review.mergeUp(songRow.id)
            background: null
            contentItem: Glyph { name: "joinUp"; size: Ink.glyphSmall; color: Ink.dim }
        }
        FocusButton {
            id: removeButton
            objectName: "removeButton"
            opacity: songRow.hover ? 1 : 0
            enabled: songRow.hover
            implicitWidth: Ink.narrowButtonWidth
            implicitHeight: Ink.iconButtonSize
            Accessible.name: L.t.removeHelp
            ToolTip.text: L.t.removeHelp
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onClicked: songRow.review.remove(songRow.id)
            background: null
            contentItem: Glyph { name: "xmark"; size: Ink.glyphSmall; color: Ink.dim }
        }

        ScreenText {
            objectName: "songDropouts"
            readonly property list<real> seconds: songRow.dropoutSeconds
            visible: seconds.length > 0
            // A song with many leaves its name the room it needs (this list's own limit).
            Layout.maximumWidth: 170
            elide: Text.ElideRight
            text: L.fill(L.count(L.t, "dropouts", seconds.length), seconds.map(s => L.clock(s)).join(", "))
            font: Ink.font(Ink.captionSize)
            color: Ink.rec
        }

        ScreenText {
            objectName: "length"
            text: songRow.lengthText
            font: Ink.font(Ink.captionSize)
            color: Ink.faint
        }
    }

    Rectangle {
        visible: !songRow.last
        x: songRow.separatorIndent
        y: songRow.contentHeight
        width: parent.width - songRow.separatorIndent
        height: Ink.hairline
        color: Ink.line
    }
}
