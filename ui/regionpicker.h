#pragma once

#include <QStringList>

#include <vector>

class QWidget;

// The modal "Select VOIs" dialog of the main window: a list of region names in which
// MinSelectedRegions to MaxSelectedRegions regions are chosen.
class RegionPicker
{
public:
    // Shows the regions `names` with `selection` (indices into `names`) pre-selected. On
    // OK, `selection` becomes the chosen indices in the list's selection order and the
    // result is true; on Cancel nothing changes.
    static bool choose(QWidget* parent, const QStringList& names, std::vector<int>* selection);
};
