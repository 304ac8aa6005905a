import QtQuick
import Tidemark
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The thin bar at the top: our own close and minimise buttons on the side and in the order the desktop
// puts window buttons, the product and maker names, the new-take button in review, and the settings menu.
Item {
    id: header

    required property Session session
    // The window buttons ("close", "minimise") on each side, left to right.
    property var buttonsLeft: []
    property var buttonsRight: ["minimise", "close"]

    signal newTakeRequested

    readonly property int phase: session.phase
    readonly property bool settingsEnabled: phase === Session.Phase.idle || phase === Session.Phase.review
                                             || phase === Session.Phase.done

    implicitHeight: Ink.headerHeight

    // Recording can start while the menu is open (Space, automatic arming): its choices lock at once.
    onSettingsEnabledChanged: if (!settingsEnabled) settingsMenu.close()

    function openSettings() {
        if (settingsEnabled)
            settingsMenu.popup(settingsButton, settingsButton.width - settingsMenu.width, settingsButton.height)
    }

    component WindowButton: FocusButton {
        id: windowButton
        property string glyph
        implicitWidth: 22
        implicitHeight: 22
        background: Rectangle {
            radius: 11
            color: windowButton.hovered ? Ink.raised : Ink.none
        }
        contentItem: Item {
            Glyph {
                anchors.centerIn: parent
                name: windowButton.glyph
                size: 11
                color: Ink.dim
            }
        }
    }

    component WindowButtons: Row {
        id: buttons
        property var names
        spacing: 4
        Repeater {
            model: buttons.names
            WindowButton {
                required property string modelData
                objectName: modelData + "Button"
                glyph: modelData
                Accessible.name: modelData === "close" ? L.t.close : L.t.minimize
                onClicked: modelData === "close" ? header.Window.window.close()
                                                 : header.Window.window.showMinimized()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        WindowButtons {
            objectName: "leftWindowButtons"
            names: header.buttonsLeft
            visible: header.buttonsLeft.length > 0
            Layout.rightMargin: 8
        }

        ScreenText {
            text: "Tidemark"
            font: Ink.font(Ink.bodySize, Font.DemiBold)
            color: Ink.text
        }
        ScreenText {
            text: "Orvane"
            font: {
                const f = Ink.font(Ink.makerSize, Font.Medium)
                f.letterSpacing = 1.4
                return f
            }
            color: Ink.faint
        }
        Item { Layout.fillWidth: true }

        FocusButton {
            id: newTake
            objectName: "newTakeButton"
            visible: header.phase === Session.Phase.review
            Accessible.name: L.t.newTake
            onClicked: header.newTakeRequested()
            background: null
            contentItem: Row {
                spacing: 4
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "newTake"
                    size: 11.5
                    color: Ink.dim
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L.t.newTake
                    font: Ink.font(Ink.captionSize, Font.Medium)
                    color: Ink.dim
                }
            }
        }

        FocusButton {
            id: settingsButton
            objectName: "settingsButton"
            implicitWidth: 26
            implicitHeight: 22
            enabled: header.settingsEnabled
            Accessible.name: L.t.settings
            onClicked: header.openSettings()
            background: null
            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    name: "ellipsis"
                    size: 13
                    color: Ink.dim
                    opacity: settingsButton.enabled ? 1 : 0.4
                }
            }

            SettingsMenu {
                id: settingsMenu
                objectName: "settingsMenu"
                session: header.session
            }
        }

        WindowButtons {
            objectName: "rightWindowButtons"
            names: header.buttonsRight
            visible: header.buttonsRight.length > 0
            Layout.leftMargin: 4
        }
    }
}
