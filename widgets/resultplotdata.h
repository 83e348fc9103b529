#pragma once

#include "connectivity/matrixtypes.h"
#include "model/subject.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the windows of one result draw, handed to them by the results dialog: the
// matrices with their spanning trees, the region names and the protocol intervals the
// matrices belong to.
struct ResultPlotData
{
    struct Interval
    {
        int onset = 0;
        QString condition;
        Subject::Protocol::Condition::Type type = Subject::Protocol::Condition::Block;
    };

    std::vector<Matrix> matrices;    // one per interval in onset order, or one for the whole run
    std::vector<MatrixI> trees;      // one spanning-tree mask per matrix, or none
    QStringList labels;              // region names, in matrix order
    std::vector<Interval> intervals; // one per matrix for a per-interval result, else empty

    // Interval names and types pair with the matrices only for a per-interval result; a
    // whole-run result of a subject that also has a protocol is drawn as one network.
    bool perInterval() const { return !intervals.empty() && intervals.size() == matrices.size(); }
};
