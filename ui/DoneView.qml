import QtQuick
import Tidemark
import QtQuick.Layouts

// After an export: how many files were written, and the ways to go on. Return shows the folder.
Item {
    id: view

    required property Session session

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible
        onActivated: view.session.exporter.revealFolder()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 84
            implicitHeight: 84
            radius: 42
            color: Ink.card
            Glyph {
                anchors.centerIn: parent
                name: "check"
                size: 30
                color: Ink.ok
            }
        }
        ScreenText {
            objectName: "exportedCount"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 22
            Layout.maximumWidth: view.width - 32
            text: L.count(L.t, "exported", view.session.exporter.count)
            font: Ink.font(Ink.titleSize, Font.DemiBold)
            color: Ink.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        ScreenText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            Layout.maximumWidth: view.width - 32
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
            spacing: 8
            PillButton {
                objectName: "showButton"
                Layout.fillWidth: true
                primary: true
                text: L.t.showFinder
                onClicked: view.session.exporter.revealFolder()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                PillButton {
                    objectName: "backButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: L.t.backAdjust
                    onClicked: view.session.backToReview()
                }
                PillButton {
                    objectName: "againButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: L.t.again
                    onClicked: view.session.reset()
                }
            }
        }
    }
}
