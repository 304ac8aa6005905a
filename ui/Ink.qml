pragma Singleton
import QtQuick
import Tidemark

// The one source of the window's look: the colours of the dark interface, the sizes that recur, the type
// scale, and the fonts every view draws with.
QtObject {
    readonly property color bg: Qt.rgba(0.063, 0.067, 0.075, 1)
    readonly property color card: Qt.rgba(0.102, 0.106, 0.118, 1)
    readonly property color raised: Qt.rgba(0.145, 0.149, 0.165, 1)
    readonly property color line: Qt.rgba(1, 1, 1, 0.08)
    readonly property color text: Qt.rgba(1, 1, 1, 0.92)
    readonly property color dim: Qt.rgba(1, 1, 1, 0.56)
    readonly property color faint: Qt.rgba(1, 1, 1, 0.34)
    readonly property color rec: Qt.rgba(0.93, 0.29, 0.27, 1)
    readonly property color ok: Qt.rgba(0.42, 0.80, 0.56, 1)
    // The light fill of a selected chip and of the primary button, and the dark text on it.
    readonly property color light: Qt.rgba(1, 1, 1, 0.94)
    readonly property color textOnLight: "black"
    readonly property color white: "white"
    readonly property color meter: Qt.rgba(1, 1, 1, 0.78)
    readonly property color selection: Qt.rgba(1, 1, 1, 0.25)
    readonly property color highlight: Qt.rgba(1, 1, 1, 0.12)
    readonly property color midlight: Qt.rgba(1, 1, 1, 0.10)
    readonly property color shadow: "black"
    // The keyboard's focus: the window's green, clear against the dark and the light fills alike.
    readonly property color focusRing: ok
    readonly property color none: "transparent"

    // Sizes that more than one view agrees on.
    readonly property real headerHeight: 38
    readonly property real rowHeight: 42
    readonly property real margin: 16     // of cards and buttons from the window's edges
    readonly property real textMargin: 20 // of free text from the window's edges
    readonly property real captionWidth: 34 // the narrowest caption column of the chip rows
    readonly property real cardRadius: 12

    // The type scale, in device-independent pixels: every size a text of the window is drawn in.
    readonly property real clockSize: 46   // the elapsed time
    readonly property real titleSize: 20   // screen titles
    readonly property real buttonSize: 14  // the primary button
    readonly property real leadSize: 13.5 // the record screen's tagline
    readonly property real bodySize: 13    // names, questions, headings
    readonly property real statusSize: 12.5 // the record screen's status and steps
    readonly property real smallSize: 12   // chips, secondary buttons, details
    readonly property real captionSize: 11.5 // captions, lengths, hints
    readonly property real noteSize: 11    // notes under headings
    readonly property real stepSize: 10.5  // the numbers of the steps
    readonly property real makerSize: 10   // the maker's name in the header

    // A font of `pixels` device-independent pixels.
    function font(pixels, weight) {
        const f = Qt.font({
            "family": Qt.application.font.family,
            "weight": weight === undefined ? Font.Normal : weight
        })
        // Set on its own: the font constructor would round the size to whole points.
        f.pointSize = FontScale.points(pixels)
        return f
    }
}
