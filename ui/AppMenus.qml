pragma ComponentBehavior: Bound
import QtQuick
import Tidemark
import QtQuick.Controls.Basic as Controls
import Qt.labs.platform as Platform

// The application's menus: About, the last take of an earlier run while it is offered, Hide and Quit;
// Edit; Window with Minimize. They are shown in the desktop's global menu bar where it has one, and in a
// menu on a right click on the header everywhere; their Ctrl shortcuts work in every case. Built from
// `entries`, which is worked out anew from the string table, so a language change rebuilds every menu.
Item {
    id: menus

    required property var window
    required property Session session
    // Whether the desktop shows applications' menus in a global menu bar; without one, native menus
    // cannot exist and only the in-window menu is built.
    property bool globalMenuBar: false
    signal aboutRequested

    // Each menu: its title and its entries (key of the text, Ctrl shortcut, or a separator).
    readonly property var entries: [
        { "title": "", "items": [{ "key": "about" }, { "separator": true }]
                                .concat(session.lastTakeOffered
                                        ? [{ "key": "openLastTake" }, { "separator": true }] : [])
                                .concat([
                                 { "key": "hide", "shortcut": "Ctrl+H" },
                                 { "key": "quit", "shortcut": "Ctrl+Q" }]) },
        { "title": L.t.edit, "items": [{ "key": "undo", "shortcut": "Ctrl+Z" },
                                       { "key": "cut", "shortcut": "Ctrl+X" },
                                       { "key": "copy", "shortcut": "Ctrl+C" },
                                       { "key": "paste", "shortcut": "Ctrl+V" },
                                       { "key": "selectAll", "shortcut": "Ctrl+A" }] },
        { "title": L.t.window, "items": [{ "key": "minimize", "shortcut": "Ctrl+M" }] }
    ]
    // Bumped by every rebuild; the tests read it to see that a language change rebuilt the menus.
    property int builds: 0
    onEntriesChanged: builds += 1

    function textOf(entry) {
        return entry.separator ? "" : L.t[entry.key]
    }

    function run(key) {
        const field = window.activeFocusItem
        switch (key) {
        case "about": menus.aboutRequested(); break
        case "openLastTake": menus.session.openLastTake(); break
        // Hiding a window without a dock icon to bring it back would lose it: it goes to the task bar.
        case "hide":
        case "minimize": window.showMinimized(); break
        // As the close button does: the program ends with its window, a take under way stopped and kept.
        // (Qt.quit() only asks the QML engine, which nothing here listens to.)
        case "quit": window.close(); break
        case "undo": if (field && field.undo) field.undo(); break
        case "cut": if (field && field.cut) field.cut(); break
        case "copy": if (field && field.copy) field.copy(); break
        case "paste": if (field && field.paste) field.paste(); break
        case "selectAll": if (field && field.selectAll) field.selectAll(); break
        }
    }

    function popupFallback() {
        fallbackMenu.popup()
    }

    // The shortcuts, independent of any menu being shown. A focused text field handles its own editing
    // keys first.
    Instantiator {
        model: menus.entries.reduce((all, menu) => all.concat(menu.items.filter(e => e.shortcut)), [])
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.shortcut
            context: Qt.WindowShortcut
            onActivated: menus.run(modelData.key)
        }
    }

    Platform.MenuBar {
        id: nativeBar
        objectName: "nativeMenuBar"
        window: menus.globalMenuBar ? menus.window : null
    }
    Instantiator {
        active: menus.globalMenuBar
        model: menus.entries
        delegate: Platform.Menu {
            id: nativeMenu
            required property var modelData
            title: modelData.title
            property Instantiator entryItems: Instantiator {
                model: nativeMenu.modelData.items
                delegate: Platform.MenuItem {
                    required property var modelData
                    separator: modelData.separator === true
                    text: menus.textOf(modelData)
                    shortcut: modelData.shortcut || ""
                    onTriggered: menus.run(modelData.key)
                }
                onObjectAdded: (index, object) => nativeMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => nativeMenu.removeItem(object)
            }
        }
        onObjectAdded: (index, object) => nativeBar.insertMenu(index, object)
        onObjectRemoved: (index, object) => nativeBar.removeMenu(object)
    }

    Controls.Menu {
        id: fallbackMenu
        objectName: "fallbackMenu"
        width: 220
        Instantiator {
            model: menus.entries.reduce((all, menu) => all.concat(menu.items), [])
            delegate: Controls.MenuItem {
                required property var modelData
                objectName: "menu:" + (modelData.key || "separator")
                text: modelData.shortcut ? menus.textOf(modelData) + "\t" : menus.textOf(modelData)
                height: modelData.separator ? 9 : implicitHeight
                enabled: !modelData.separator
                onTriggered: menus.run(modelData.key)
            }
            onObjectAdded: (index, object) => fallbackMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => fallbackMenu.removeItem(object)
        }
    }
}
