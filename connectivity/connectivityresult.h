#pragma once

// What one estimation of one subject produced, with everything needed to show, export
// or compare it later without the subject record it came from.

#include "connectivitysettings.h"
#include "matrixtypes.h"

#include <QStringList>

#include <memory>
#include <vector>

struct ConnectivityResult
{
    QString subjectName;
    InputFiles files;
    ConnectivitySettings settings;
    QStringList regionLabels;   // the selected regions, in selection order
    QStringList allRegionNames; // every region of the region file, in file order
    // Every region's voxels x volumes time series, shared with the subject it came from.
    std::shared_ptr<const MatrixList> regionTimeSeries;
    // The protocol's intervals in onset order; when estimated per interval, interval k
    // belongs to matrix k. Empty without a protocol.
    ProtocolIntervals intervals;

    // The stages, in order: region averages (one row per selected region), the measure's
    // matrices, after the value mode, and after the library's treatment (the estimate).
    Matrix averaged;
    MatrixList estimated;
    MatrixList filtered;
    MatrixList matrices;

    // Spanning trees of `matrices`, same order, once computed.
    bool mstComputed = false;
    MatrixList mst;
    std::vector<MatrixI> mstBinary;
};
