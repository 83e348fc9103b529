#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

// Piecewise-linear ramp of the jet map: y0 at x0 to y1 at x1, evaluated at v.
float jet_interpolate(float v, float y0, float x0, float y1, float x1);
// One colour channel of the jet map: a trapezoid rising over -0.75..-0.25, flat up to
// 0.25 and falling to 0 at 0.75; 0 outside and for NaN.
float jet_base(float v);

namespace Colormap {
// Jet colour for a value expected in -1..1: -1 dark blue, 0 green-cyan, 1 dark red;
// black beyond +-1.25 and for NaN.
QColor jet(double x);
// The browser's colour for an undefined (non-finite) entry: a grey the jet map never takes.
QColor undefinedColour();
// One colour per distinct name, in order of first appearance: hues spread over 360/phi
// degrees (0 to 222), so that neighbouring conditions stay apart; pale and bright.
QHash<QString, QColor> conditionColours(const QStringList& names);
// A style sheet setting `property` (a background) to the colour's opaque RGB.
QString styleSheet(const char* property, const QColor& colour);
} // namespace Colormap
