pragma Singleton
import QtQuick

// The nine colours of the dark interface, and the fonts every view draws with.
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

    // Sizes such as 11.5 are device-independent pixels, but a font's pixel size is a whole number, so the
    // size goes in as points at the screen's logical density, which Qt turns back into the same pixels.
    readonly property real logicalDpi: Qt.application.screens.length > 0
                                       ? Qt.application.screens[0].logicalPixelDensity * 25.4 : 96

    function font(pixels, weight) {
        return Qt.font({
            "family": Qt.application.font.family,
            "pointSize": pixels * 72 / logicalDpi,
            "weight": weight === undefined ? Font.Normal : weight
        })
    }
}
