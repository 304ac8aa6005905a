pragma Singleton
import QtQuick
import Tidemark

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
