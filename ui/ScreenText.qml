import QtQuick

// A text of a screen, read by a screen reader as it is drawn.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
