import QtQuick
import Tidemark

// The large round button that starts and stops a take: a red dot while idle, a stop square while
// recording. The change between the two looks follows a spring (response 0.32 s, damping 0.8); a change
// of `waiting` alone switches its part of the look at once.
FocusButton {
    id: button

    property bool recording: false
    property bool waiting: false

    // 0 is the idle look, 1 the recording look; in between while the spring moves.
    property real morph: 0
    property real springFrom: 0
    property real springTo: 0
    property real springTime: 0

    readonly property real response: 0.32
    readonly property real damping: 0.8

    // The damped spring's step response: 0 at the start, settling at 1 (it overshoots about 1.5 %).
    function springCurve(t) {
        const w0 = 2 * Math.PI / response
        const wd = w0 * Math.sqrt(1 - damping * damping)
        const decay = Math.exp(-damping * w0 * t)
        return 1 - decay * (Math.cos(wd * t) + (damping * w0 / wd) * Math.sin(wd * t))
    }

    Component.onCompleted: morph = recording ? 1 : 0
    onRecordingChanged: {
        springFrom = morph
        springTo = recording ? 1 : 0
        springAnimation.restart()
    }
    onSpringTimeChanged: {
        if (springAnimation.running)
            morph = springFrom + (springTo - springFrom) * springCurve(springTime)
    }

    // By 0.5 s the spring has settled to within 0.05 % of its travel; the end lands exactly.
    NumberAnimation {
        id: springAnimation
        target: button
        property: "springTime"
        from: 0
        to: 0.5
        duration: 500
        onFinished: button.morph = button.springTo
    }

    // The mark's own geometry: a dot of 76 that becomes a square of 44 with corners of 9.
    readonly property real markSide: 76 + (44 - 76) * morph
    readonly property real markRadius: Math.max(0, 38 + (9 - 38) * morph)
    readonly property real markOpacity: recording && waiting ? 0.55 : 1.0
    readonly property real glowOpacity: 0.25 + ((waiting ? 0.25 : 0.45) - 0.25) * morph
    readonly property real glowBlur: 10 + (18 - 10) * morph

    // The screen's one button of this size.
    implicitWidth: 148
    implicitHeight: 148
    Accessible.name: recording ? L.t.stop : L.t.record

    focusRing.radius: width / 2 + focusRing.gap
    background: null
    contentItem: Item {
        Rectangle {
            objectName: "disc"
            anchors.fill: parent
            radius: width / 2
            color: Ink.card
        }
        // The ring is drawn inside the disc's edge; its colour fades with the spring.
        Rectangle {
            objectName: "ring"
            anchors.fill: parent
            radius: width / 2
            color: Ink.none
            border.width: 1 + button.morph
            border.color: Qt.rgba(Ink.line.r + (Ink.rec.r - Ink.line.r) * button.morph,
                                  Ink.line.g + (Ink.rec.g - Ink.line.g) * button.morph,
                                  Ink.line.b + (Ink.rec.b - Ink.line.b) * button.morph,
                                  Ink.line.a + ((button.waiting ? 0.28 : 0.55) - Ink.line.a) * button.morph)
        }
        // The mark's glow: the shape is drawn far outside the canvas and only its shadow falls inside.
        Canvas {
            // Drawn again as the spring moves the mark and as the glow fades.
            readonly property real side: button.markSide
            readonly property real glowOpacity: button.glowOpacity
            onSideChanged: requestPaint()
            onGlowOpacityChanged: requestPaint()
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const side = button.markSide
                const r = Math.min(button.markRadius, side / 2)
                const x = (width - side) / 2 - 1000
                const y = (height - side) / 2
                ctx.shadowColor = Qt.rgba(Ink.rec.r, Ink.rec.g, Ink.rec.b, button.glowOpacity)
                ctx.shadowBlur = button.glowBlur
                ctx.shadowOffsetX = 1000
                ctx.shadowOffsetY = 0
                ctx.fillStyle = Ink.shadow
                ctx.beginPath()
                ctx.roundedRect(x, y, side, side, r, r)
                ctx.fill()
            }
        }
        Rectangle {
            objectName: "mark"
            anchors.centerIn: parent
            width: button.markSide
            height: button.markSide
            radius: button.markRadius
            color: Ink.rec
            opacity: button.markOpacity
        }
    }
}
