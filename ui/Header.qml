import QtQuick
import Tidemark
import QtQuick.Layouts

// The thin bar at the top: our own close and minimise buttons on the side and in the order the desktop
// puts window buttons, the product and maker names, the new-take button in review, and the settings menu.
Item {
    id: header

    required property int phase
    // What the settings menu shows and changes.
    required property UserSettings settings
    required property PlayingApplications applications
    required property TakeExport exporter
    required property GlobalShortcut shortcut
    // The window buttons ("close", "minimise") on each side, left to right.
    property var buttonsLeft: []
    property var buttonsRight: ["minimise", "close"]

    signal newTakeRequested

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
        implicitWidth: Ink.iconButtonSize
        implicitHeight: Ink.iconButtonSize
        background: Rectangle {
            radius: height / 2
            color: windowButton.hovered ? Ink.raised : Ink.none
        }
        contentItem: Item {
            Glyph {
                anchors.centerIn: parent
                name: windowButton.glyph
                size: Ink.glyphSmall
                color: Ink.dim
            }
        }
    }

    component WindowButtons: Row {
        id: buttons
        property var names
        spacing: Ink.spacingSmall
        Repeater {
            model: buttons.names
            WindowButton {
                required property string modelData
                objectName: modelData + "Button"
                glyph: modelData
                Accessible.name: modelData === "close" ? L.t.close : L.t.minimize
                onClicked: modelData === "close" ? Window.window.close() : Window.window.showMinimized()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Ink.spacingWide
        anchors.rightMargin: Ink.spacingWide
        spacing: Ink.spacingMedium

        WindowButtons {
            objectName: "leftWindowButtons"
            names: header.buttonsLeft
            visible: header.buttonsLeft.length > 0
            Layout.rightMargin: Ink.spacingMedium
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
                spacing: Ink.spacingSmall
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "newTake"
                    size: Ink.glyphCaption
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
            implicitWidth: Ink.menuButtonWidth
            implicitHeight: Ink.iconButtonSize
            enabled: header.settingsEnabled
            Accessible.name: L.t.settings
            onClicked: header.openSettings()
            background: null
            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    name: "ellipsis"
                    size: Ink.glyphBody
                    color: Ink.dim
                    opacity: settingsButton.enabled ? 1 : 0.4
                }
            }

            SettingsMenu {
                id: settingsMenu
                objectName: "settingsMenu"
                settings: header.settings
                applications: header.applications
                exporter: header.exporter
                shortcut: header.shortcut
            }
        }

        WindowButtons {
            objectName: "rightWindowButtons"
            names: header.buttonsRight
            visible: header.buttonsRight.length > 0
            Layout.leftMargin: Ink.spacingSmall
        }
    }
}
