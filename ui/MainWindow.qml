import QtQuick
import Tidemark

// The one window: 400 by 592, fixed, dark, without the desktop's title bar (the header carries our own
// close and minimise buttons, and the background moves the window).
Window {
    id: window

    required property Session session
    // Where the desktop puts window buttons: "close" and "minimise", left to right on each side.
    property var buttonsLeft: []
    property var buttonsRight: ["minimise", "close"]

    title: "Tidemark"
    width: Ink.windowWidth
    height: Ink.windowHeight
    minimumWidth: Ink.windowWidth
    maximumWidth: Ink.windowWidth
    minimumHeight: Ink.windowHeight
    maximumHeight: Ink.windowHeight
    color: Ink.bg
    flags: Qt.Window | Qt.FramelessWindowHint

    RootView {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent
        session: window.session
        buttonsLeft: window.buttonsLeft
        buttonsRight: window.buttonsRight

        MouseArea {
            // The header's background answers a right click with the application's menus.
            width: parent.width
            height: Ink.headerHeight
            z: -1
            acceptedButtons: Qt.RightButton
            onClicked: appMenus.popup()
        }
    }

    // The keyboard's way to the menus a right click on the header opens.
    Shortcut {
        sequences: ["Menu", "Shift+F10"]
        onActivated: appMenus.popup(window.width - Ink.margin, Ink.headerHeight)
    }

    AppMenus {
        id: appMenus
        objectName: "appMenus"
        parent: rootView
        window: window
        lastTakeOffered: window.session.lastTakeOffered
        onOpenLastTakeRequested: window.session.openLastTake()
        onAboutRequested: aboutBox.open()
        onSettingsRequested: rootView.openSettings()
    }

    AboutBox {
        id: aboutBox
        objectName: "aboutBox"
        parent: rootView
    }
}
