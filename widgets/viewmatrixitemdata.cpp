/*
 * Turns one entry into cell data; NaN or infinite entries skip formatting and colormap lookup.
 */
#include "viewmatrixitemdata.h"

#include "colormap.h"

#include <cmath>

ViewMatrixItemData::ViewMatrixItemData(double v)
    : value(v)
    , text(std::isfinite(v) ? QString::number(v, 'g', 6) : QStringLiteral("n/a"))
    , color(std::isfinite(v) ? Colormap::jet(v) : Colormap::undefinedColour())
{}
