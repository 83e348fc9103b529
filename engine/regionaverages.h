#pragma once
// Mean signal of each labelled region, volume by volume, from a streamed series.
#include "labelimage.h"
#include "niftiimage.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

struct RegionAverages
{
    std::vector<int32_t> labels;           // the label of each column, as asked
    Eigen::MatrixXd series;                // volumes x regions, scaling applied
    std::vector<int64_t> voxelCounts;      // voxels of each region in the series' grid
    std::vector<int64_t> nonFiniteSamples; // NaN/inf samples left out, over all volumes
    std::vector<bool> missing;             // no voxel in the grid: the column is NaN
};

// Reads `reader` from its first volume to its last. `labels` must lie on the reader's grid
// (see resampleLabels). A sample that is not finite is left out of its volume's mean; a
// volume whose samples of a region are all non-finite gives NaN there. Each column of the
// result belongs to the label at the same position of `labelIndices`, which must be distinct.
// `progress`, when set, is called after each volume with (volumes done, volumes in all).
// Throws NiftiError for a corrupt or truncated file and std::invalid_argument for a grid
// mismatch or repeated labels.
RegionAverages regionAverages(NiftiReader& reader, const LabelImage& labels, const std::vector<int32_t>& labelIndices,
                              const std::function<void(int64_t, int64_t)>& progress = {});

} // namespace engine
