import QtQuick
import QtQuick.Shapes

// The small icons of the window, drawn from paths on a 16 by 16 grid and scaled to `size`.
Item {
    id: glyph

    property string name
    property color color: Ink.dim
    property real size: 12

    implicitWidth: size
    implicitHeight: size

    readonly property var paths: ({
        // Stroked outlines.
        "close": { stroke: true, d: "M 3.5 3.5 L 12.5 12.5 M 12.5 3.5 L 3.5 12.5" },
        "xmark": { stroke: true, d: "M 4 4 L 12 12 M 12 4 L 4 12" },
        "minimise": { stroke: true, d: "M 3 8 L 13 8" },
        "check": { stroke: true, d: "M 2.5 8.5 L 6.3 12.3 L 13.5 3.8" },
        "joinUp": { stroke: true, d: "M 3 2.5 L 13 2.5 M 8 14 L 8 5.5 M 4.5 9 L 8 5.5 L 11.5 9" },
        "newTake": { stroke: true, d: "M 3.2 8 A 4.8 4.8 0 1 0 4.6 4.6 M 2.6 2.2 L 2.6 5.6 L 6 5.6" },
        // Filled shapes.
        "play": { stroke: false, d: "M 4.5 2.5 L 13.5 8 L 4.5 13.5 Z" },
        "stop": { stroke: false, d: "M 3.5 3.5 L 12.5 3.5 L 12.5 12.5 L 3.5 12.5 Z" },
        "ellipsis": { stroke: false, d: "M 1.5 8 A 1.5 1.5 0 1 0 4.5 8 A 1.5 1.5 0 1 0 1.5 8 Z "
                                        + "M 6.5 8 A 1.5 1.5 0 1 0 9.5 8 A 1.5 1.5 0 1 0 6.5 8 Z "
                                        + "M 11.5 8 A 1.5 1.5 0 1 0 14.5 8 A 1.5 1.5 0 1 0 11.5 8 Z" }
    })
    readonly property var shape: paths[name] || paths["xmark"]

    Shape {
        width: 16
        height: 16
        scale: glyph.size / 16
        transformOrigin: Item.TopLeft
        antialiasing: true
        ShapePath {
            strokeColor: glyph.shape.stroke ? glyph.color : Ink.none
            strokeWidth: glyph.shape.stroke ? 1.7 : 0
            fillColor: glyph.shape.stroke ? Ink.none : glyph.color
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.shape.d }
        }
    }
}
