#pragma once
// Integer label images (atlases) and their nearest-neighbour resampling into a series' grid.
#include "niftiimage.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct LabelImage
{
    std::array<int64_t, 3> dim{};
    AffineSource affineSource = AffineSource::None;
    Eigen::Matrix4d voxelToWorld = Eigen::Matrix4d::Identity();
    std::vector<int32_t> labels; // x fastest, then y, z; 0 is background

    int64_t voxelCount() const { return dim[0] * dim[1] * dim[2]; }
};

// Reads a 3D label image (a 4D one with a single volume is accepted). Stored values may be of any
// integer or float datatype, scaled or not, but must be whole numbers within 32 bits: an image
// of intensities passed by mistake is refused rather than truncated into labels. Throws NiftiError.
LabelImage readLabelImage(const std::string& path);

// The label of each voxel of `grid`, taken nearest-neighbour through world space: each voxel
// centre is mapped through the grid's voxel-to-world affine and the inverse of the label
// image's, and rounded (a centre exactly half way takes the upper index). Centres outside the
// label image are background. Images on the same grid are copied as they are. Throws
// NiftiError when either image lacks a world space (no sform, no qform) and the grids differ.
LabelImage resampleLabels(const LabelImage& labels, const NiftiHeader& grid);

// Reads and resamples in one step.
LabelImage readLabelImage(const std::string& path, const NiftiHeader& grid);

// The distinct non-zero labels of the image, ascending.
std::vector<int32_t> presentLabels(const LabelImage& labels);

} // namespace engine
