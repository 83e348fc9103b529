#include "viewmatrixitemdata.h"

#include "colormap.h"

ViewMatrixItemData::ViewMatrixItemData(double v)
    : value(v)
    , text(QString::number(v, 'g', 6))
    , color(Colormap::jet(v))
{}
