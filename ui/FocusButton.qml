import QtQuick
import QtQuick.Controls.Basic

// A button the keyboard reaches with Tab (a click leaves the focus where it was, so Space keeps its
// meaning on the record screen) and works with Space and Return, drawn with a ring while it has that
// focus. A screen reader's Press and Toggle run what a click runs.
AbstractButton {
    id: control

    property alias focusRing: ring

    focusPolicy: Qt.TabFocus
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: activate()

    // What a click does; a disabled button does nothing.
    function activate() {
        if (!enabled)
            return
        if (checkable) {
            toggle()
            toggled()
        }
        clicked()
    }

    // A focused button takes Space and Return before the window's shortcuts for them do.
    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                      || event.key === Qt.Key_Space
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    FocusRing {
        id: ring
        control: control
        visible: control.visualFocus
        z: 10
    }
}
