import QtQuick
import Tidemark
import QtQuick.Layouts

// After an export: how many files were written, and the ways to go on. Return shows the folder.
Item {
    id: view

    required property TakeExport exporter

    // Back to the review of the same songs, and on to a new take.
    signal backRequested
    signal againRequested

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible
        onActivated: view.exporter.revealFolder()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: Ink.doneBadge
            implicitHeight: Ink.doneBadge
            radius: width / 2
            color: Ink.card
            Glyph {
                anchors.centerIn: parent
                name: "check"
                size: Ink.glyphLarge
                color: Ink.ok
            }
        }
        ScreenText {
            objectName: "exportedCount"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingPopup
            Layout.maximumWidth: view.width - 2 * Ink.margin
            text: L.count(L.t, "exported", view.exporter.count)
            font: Ink.font(Ink.titleSize, Font.DemiBold)
            color: Ink.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        ScreenText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Ink.spacingNarrow
            Layout.maximumWidth: view.width - 2 * Ink.margin
            text: L.t.savedIn
            font: Ink.font(Ink.statusSize)
            color: Ink.dim
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Item { Layout.fillHeight: true }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Ink.margin
            Layout.rightMargin: Ink.margin
            Layout.bottomMargin: Ink.margin
            spacing: Ink.spacingMedium
            PillButton {
                objectName: "showButton"
                Layout.fillWidth: true
                primary: true
                text: L.t.showFinder
                onClicked: view.exporter.revealFolder()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Ink.spacingMedium
                PillButton {
                    objectName: "backButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: L.t.backAdjust
                    onClicked: view.backRequested()
                }
                PillButton {
                    objectName: "againButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: L.t.again
                    onClicked: view.againRequested()
                }
            }
        }
    }
}
