#pragma once
// Where the toolbar sits in its two states, and when the pointer has left it.
#include <QPoint>
#include <QRect>

namespace kivo {

// Half the screen height, a half going to the even neighbour.
int toolbarCentre(int screenHeight);

QRect expandedToolbarRect(int screenHeight);   // 100 x 395 at (0, R - 250)
QRect collapsedToolbarRect(int screenHeight);  // 3 x 80 at (0, R - 150)
// The same at the left edge of a screen with this geometry, among several monitors.
QRect expandedToolbarRect(const QRect& screen);
QRect collapsedToolbarRect(const QRect& screen);

// The window's bounds with the bottom edge 150 px lower; right and bottom edges are outside.
bool insideHoverArea(const QRect& windowBounds, const QPoint& cursor);

}  // namespace kivo
