pragma ComponentBehavior: Bound
import QtQuick
import Tidemark
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The header's settings: where to record from (the browsers, the whole computer or one of the applications
// playing now, read again while the menu is open), automatic stop and arming, the interface language, and
// the export folder.
Menu {
    id: menu

    required property UserSettings settings
    required property PlayingApplications applications
    // Only for the music folder it opens.
    required property TakeExport exporter
    required property GlobalShortcut shortcut

    // A checkable entry that always shows the session's value, whatever a click did to the check mark.
    component Choice: MenuItem {
        id: choice
        property bool on
        signal chosen
        checkable: true
        checked: on
        onTriggered: {
            chosen()
            checked = Qt.binding(() => choice.on)
        }
    }

    function indexOfItem(item) {
        for (let i = 0; i < count; ++i)
            if (itemAt(i) === item)
                return i
        return -1
    }

    // What plays changes while the menu is open; read once as it opens, so that it opens complete.
    onAboutToShow: menu.applications.refresh()
    Timer {
        interval: 1000
        repeat: true
        running: menu.visible
        onTriggered: menu.applications.refresh()
    }

    // Kept inside the window, however near its edge the button is.
    margins: Ink.spacingNarrow
    // Wide enough for the longest entry in the current language, but no wider than the window: the line
    // about the shortcut, long in every language where it names the command, wraps instead.
    width: {
        let widest = 200
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item && item !== shortcutLine)
                widest = Math.max(widest, item.implicitWidth)
        }
        const inWindow = T.Overlay.overlay ? T.Overlay.overlay.width - 2 * margins : Infinity
        return Math.min(widest + leftPadding + rightPadding, inWindow)
    }

    MenuItem {
        objectName: "recordFromTitle"
        text: L.t.recordFrom
        enabled: false
    }
    Choice {
        objectName: "sourceBrowsers"
        text: L.t.srcBrowser
        on: menu.settings.source === "browsers"
        onChosen: menu.settings.source = "browsers"
    }
    Choice {
        objectName: "sourceSystem"
        text: L.t.srcSystem
        on: menu.settings.source === "system"
        onChosen: menu.settings.source = "system"
    }
    MenuSeparator {}
    MenuItem {
        id: applicationsTitle
        objectName: "applicationsTitle"
        text: L.t.appsPlaying
        enabled: false
    }
    Instantiator {
        model: menu.applications.entries
        delegate: Choice {
            required property var modelData
            objectName: "application:" + modelData.label
            text: modelData.label
        }
        // The delegates are created outside this file's scope, so they are bound to the settings here.
        onObjectAdded: (index, object) => {
            const settings = menu.settings
            object.on = Qt.binding(() => settings.source === "application"
                                   && settings.applicationBinary === object.modelData.binary
                                   && settings.applicationName === object.modelData.name)
            object.chosen.connect(() => settings.chooseApplication(object.modelData.binary,
                                                                   object.modelData.name))
            menu.insertItem(menu.indexOfItem(applicationsTitle) + 1 + index, object)
        }
        // Taken out, not destroyed: the instantiator destroys what it made.
        onObjectRemoved: (index, object) => menu.takeItem(menu.indexOfItem(object))
    }
    MenuItem {
        objectName: "noOtherApplication"
        text: L.t.noOtherApp
        enabled: false
        visible: menu.applications.nonePlaying
        height: visible ? implicitHeight : 0
    }
    MenuSeparator {}
    Choice {
        objectName: "autoStop"
        text: L.t.autoStop
        on: menu.settings.autoStop
        onChosen: menu.settings.autoStop = !menu.settings.autoStop
    }
    Choice {
        objectName: "autoArm"
        text: L.t.autoArm
        on: menu.settings.autoArm
        onChosen: menu.settings.autoArm = !menu.settings.autoArm
    }
    Menu {
        id: languageMenu
        objectName: "languageMenu"
        title: L.t.language
        width: {
            let widest = 160
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest + leftPadding + rightPadding
        }

        Choice {
            objectName: "language:"
            text: L.t.followSystem
            on: menu.settings.language === ""
            onChosen: menu.settings.language = ""
        }
        Instantiator {
            model: L.languages
            delegate: Choice {
                required property var modelData
                objectName: "language:" + modelData.code
                text: modelData.name
            }
            // The delegates are created outside this file's scope, so they are bound to the settings here.
            onObjectAdded: (index, object) => {
                object.on = Qt.binding(() => menu.settings.language === object.modelData.code)
                object.chosen.connect(() => menu.settings.language = object.modelData.code)
                languageMenu.insertItem(index + 1, object)
            }
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }
    MenuSeparator {}
    MenuItem {
        objectName: "openFolder"
        text: L.t.openFolder
        onTriggered: menu.exporter.openMusicFolder()
    }
    // The desktop's key for the recording as the desktop reports it, or, where it binds none for
    // programs, the command to bind by hand. Nothing while the desktop has not answered.
    MenuItem {
        id: shortcutLine
        objectName: "globalShortcut"
        readonly property GlobalShortcut shortcut: menu.shortcut
        text: shortcut.unavailable ? L.t.shortcutNone : L.fill(L.t.shortcutKey, shortcut.trigger)
        enabled: false
        visible: shortcut.unavailable || shortcut.trigger !== ""
        height: visible ? implicitHeight : 0
        contentItem: Text {
            // The command stays whole where the line wraps, as it is to be typed.
            text: shortcutLine.text.replace("tidemark --toggle", "tidemark\u00a0-\u2060-\u2060toggle")
            font: shortcutLine.font
            color: shortcutLine.palette.windowText
            wrapMode: Text.Wrap
        }
    }
}
