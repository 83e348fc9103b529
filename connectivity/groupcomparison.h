#pragma once

// Distance table between several subjects' results (group tab of the main dialog).

#include "matrixtypes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace groupcomparison {

// What the comparison needs from one result.
struct Entry
{
    QString name;
    MatrixList matrices; // the estimate; the first one is compared
    bool hasMst = false;
    MatrixList mst; // weighted spanning trees, when computed
};

// Compares the first matrix (or, with `useFiltered`, the first spanning tree) of every
// entry with spectral_euclidean, padded to the largest node count. Appends to `output`
// the remarks and finally the formatted table, each piece meant for one append to the
// results text; returns the n x n table with only the upper triangle filled, or an
// empty matrix when the comparison was abandoned.
Matrix compare(const std::vector<Entry>& entries, bool useFiltered, QStringList* output);

// Every element in 'g' format with 6 significant digits ("n/a" when undefined) followed by
// a tab; a newline after each row.
QString formatTable(const Matrix& table);

} // namespace groupcomparison
