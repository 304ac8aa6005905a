import QtQuick

// The card behind the window's popups (the About box, the question before a take is discarded).
Rectangle {
    radius: Ink.cardRadius
    color: Ink.card
    border.color: Ink.line
}
