#pragma once

class QWindow;

// Where the window was last left, kept in the settings under "main". A normal start centres the window,
// then moves it to the saved place when that still lies on a screen; every later move is saved. On
// Wayland, where the compositor places windows, nothing is restored or saved.
namespace WindowPosition {

void restoreAndTrack(QWindow& window);

} // namespace WindowPosition
