#pragma once

#include <QColor>
#include <QString>

// What the browser knows about one cell: the entry, its display text and its colour. An
// undefined entry reads "n/a" in the undefined colour.
struct ViewMatrixItemData
{
    ViewMatrixItemData() = default;
    explicit ViewMatrixItemData(double value);

    double value = 0.0;
    QString text;
    QColor color;
};
