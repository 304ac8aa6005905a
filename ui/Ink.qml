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

    // The window's fixed size.
    readonly property real windowWidth: 400
    readonly property real windowHeight: 592

    // Spacings, smallest first: the gaps between items and the paddings inside them.
    readonly property real hairline: 1      // separators, and between a song's lines
    readonly property real spacingTiny: 2   // inside the chip rows and the switch
    readonly property real spacingLine: 3   // between lines of text, and the focus ring's gap
    readonly property real spacingSmall: 4
    readonly property real spacingNarrow: 6
    readonly property real spacingMedium: 8
    readonly property real spacingRow: 10   // between the items of a row
    readonly property real spacingWide: 12
    readonly property real spacingCard: 14  // inside a card, and above the meters
    readonly property real spacingDialog: 18 // inside a dialog, and under the record screen
    readonly property real spacingPopup: 22 // inside the About box, and above the done screen's count
    readonly property real spacingSection: 26 // between the record screen's groups

    // Radii of the shapes that are rounded, not round.
    readonly property real fieldRadius: 4
    readonly property real chipRadius: 7
    readonly property real pillRadius: 8
    readonly property real chipRowRadius: 9
    readonly property real primaryRadius: 11

    // Controls.
    readonly property real pillHeight: 30
    readonly property real primaryHeight: 42
    readonly property real chipHeight: 26
    readonly property real iconButtonSize: 22 // the window buttons, and the height of the small buttons
    readonly property real narrowButtonWidth: 16 // join and remove
    readonly property real previewSize: 26
    readonly property real switchWidth: 30
    readonly property real switchHeight: 17
    readonly property real switchKnob: 13
    readonly property real stepBadge: 19
    readonly property real coverSize: 30
    readonly property real doneBadge: 84
    readonly property real meterWidth: 220
    readonly property real meterHeight: 3
    readonly property real progressWidth: 200
    readonly property real progressHeight: 4
    readonly property real columnWidth: 300 // the record screen's texts and status
    readonly property real aboutWidth: 260
    readonly property real menuButtonWidth: 26 // the header's settings button
    readonly property real focusRingWidth: 2
    readonly property real scrollThumbWidth: 4
    readonly property real listFade: 32 // the fade over a list's cut edge

    // Icon sizes.
    readonly property real glyphTiny: 9.5
    readonly property real glyphSmall: 11
    readonly property real glyphCaption: 11.5
    readonly property real glyphBody: 13
    readonly property real glyphLarge: 30
    readonly property real spinnerSmall: 16
    readonly property real spinner: 20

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
            "family": Application.font.family,
            "weight": weight === undefined ? Font.Normal : weight
        })
        // Set on its own: the font constructor would round the size to whole points.
        f.pointSize = FontScale.points(pixels)
        return f
    }
}
