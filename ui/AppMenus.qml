pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tidemark
import QtQuick.Controls.Basic

// The application's menu, opened by a right click on the header: the settings, the last take of an
// earlier run while it is offered, About and Quit, each with its shortcut shown; the shortcuts work
// whether or not the menu is open. It lives inside the window, in the palette of the view it opens in.
Item {
    id: menus

    required property var window
    // The last take of an earlier run, offered until a new take or the user removes it.
    required property bool lastTakeOffered
    signal aboutRequested
    signal settingsRequested
    signal openLastTakeRequested

    // Each entry: the key of its text and its shortcut, or a separator.
    readonly property var entries: [{ "key": "settings", "shortcut": "Ctrl+," },
                                    ...(lastTakeOffered ? [{ "key": "openLastTake" }] : []),
                                    { "key": "about" }, { "separator": true }, { "key": "quit", "shortcut": "Ctrl+Q" }]

    function run(key) {
        switch (key) {
        case "settings": menus.settingsRequested(); break
        case "about": menus.aboutRequested(); break
        case "openLastTake": menus.openLastTakeRequested(); break
        // As the close button does: the program ends with its window, a take under way stopped and kept.
        // (Qt.quit() only asks the QML engine, which nothing here listens to.)
        case "quit": window.close(); break
        }
    }

    // At the pointer, or at a point of the window.
    function popup(x, y) {
        if (x === undefined)
            menu.popup()
        else
            menu.popup(x, y)
    }

    Instantiator {
        model: menus.entries.filter(e => e.shortcut)
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.shortcut
            context: Qt.WindowShortcut
            onActivated: menus.run(modelData.key)
        }
    }

    Menu {
        id: menu
        objectName: "appMenu"
        // A popup takes the palette of the item it opens in only on some Qt versions: given outright.
        palette: menus.parent.palette
        // Kept inside the window, however near its edge the click was.
        margins: Ink.spacingNarrow
        width: {
            let widest = 200
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest + leftPadding + rightPadding
        }
        Instantiator {
            model: menus.entries
            delegate: MenuItem {
                id: entry
                required property var modelData
                objectName: "menu:" + (modelData.key || "separator")
                text: modelData.separator ? "" : L.t[modelData.key]
                height: modelData.separator ? 9 : implicitHeight // a separator's own height
                enabled: !modelData.separator
                onTriggered: menus.run(modelData.key)
                contentItem: RowLayout {
                    spacing: 3 * Ink.spacingMedium // the shortcut clear of the longest entry
                    Text {
                        Layout.fillWidth: true
                        text: entry.text
                        font: entry.font
                        color: Ink.text
                    }
                    Text {
                        objectName: "shortcut"
                        Layout.rightMargin: Ink.spacingMedium
                        visible: text !== ""
                        text: entry.modelData.shortcut || ""
                        font: entry.font
                        color: Ink.faint
                    }
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
