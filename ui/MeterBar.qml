import QtQuick

// One level meter: the top 54 dB of the range, red from -1 dB.
Item {
    id: meter

    property real level: 0

    // The level is a 32-bit float; the threshold is compared at that precision.
    readonly property real db: Math.fround(level) > Math.fround(0.00001) ? 20 * Math.log10(Math.fround(level)) : -100
    readonly property real fraction: Math.min(1, Math.max(0, (db + 54) / 54))
    readonly property bool clipping: db > -1

    implicitHeight: Ink.meterHeight

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Ink.raised
    }
    Rectangle {
        objectName: "fill"
        height: parent.height
        width: Math.max(0, meter.width * meter.fraction)
        radius: height / 2
        color: meter.clipping ? Ink.rec : Ink.meter
        visible: width > 0
    }
}
