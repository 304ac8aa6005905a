import QtQuick
import QtQuick.Controls.Basic
import Tidemark

// The one window: 400 by 592, fixed, dark, without the desktop's title bar (the header carries our own
// close and minimise buttons, and the background moves the window).
Window {
    id: window

    required property Session session
    property bool globalMenuBar: false

    title: "Tidemark"
    width: 400
    height: 592
    minimumWidth: 400
    maximumWidth: 400
    minimumHeight: 592
    maximumHeight: 592
    color: Ink.bg
    flags: Qt.Window | Qt.FramelessWindowHint

    RootView {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent
        session: window.session

        MouseArea {
            // The header's background answers a right click with the application's menus.
            width: parent.width
            height: Ink.headerHeight
            z: -1
            acceptedButtons: Qt.RightButton
            onClicked: appMenus.popupFallback()
        }
    }

    // The keyboard's way to the menus a right click on the header opens.
    Shortcut {
        sequences: ["Menu", "Shift+F10"]
        onActivated: appMenus.popupFallback()
    }

    AppMenus {
        id: appMenus
        objectName: "appMenus"
        window: window
        session: window.session
        globalMenuBar: window.globalMenuBar
        onAboutRequested: aboutBox.open()
    }

    AboutBox {
        id: aboutBox
        objectName: "aboutBox"
        parent: rootView
    }
}
