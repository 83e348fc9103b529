/*
 * Loads an integer label image from NIfTI and puts it on the grid of a series.
 * readLabelImage(path) rejects images with more than one volume and any voxel that is not a whole
 * number within int32. resampleLabels returns the image unchanged when the grids match; otherwise
 * it maps each target voxel centre into the label image's voxel space and takes the nearest label,
 * with 0 outside. The two-argument readLabelImage chains both and makes every error name the label
 * file. presentLabels lists the distinct non-zero labels.
 */
#include "labelimage.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace engine {

namespace {

// Rounding of mapped centres is meant to be exact for grids whose spacings are in simple
// ratios (3 mm onto 2 mm gives x.5 exactly); this slack keeps float round-off in the affines
// from flipping such a tie.
constexpr double kTieSlack = 1e-6;

// Dimensions must agree; if either side has no affine, matching dimensions alone count as the same
// grid, otherwise every affine entry may differ by at most 1e-4.
bool sameGrid(const LabelImage& labels, const NiftiHeader& grid)
{
    for (int i = 0; i < 3; ++i) {
        if (labels.dim[i] != grid.dim[i]) {
            return false;
        }
    }
    if (labels.affineSource == AffineSource::None || grid.affineSource == AffineSource::None) {
        return true;
    }
    return (labels.voxelToWorld - grid.voxelToWorld).cwiseAbs().maxCoeff() <= 1e-4;
}

} // namespace

LabelImage readLabelImage(const std::string& path)
{
    NiftiReader reader(path);
    const NiftiHeader& h = reader.header();
    if (h.volumes() != 1) {
        throw NiftiError(path + ": has " + std::to_string(h.volumes()) + " volumes; a label image has one");
    }
    LabelImage out;
    out.dim = {h.dim[0], h.dim[1], h.dim[2]};
    out.affineSource = h.affineSource;
    out.voxelToWorld = h.voxelToWorld;
    reader.nextVolume();
    std::vector<double> values;
    reader.volume(values);
    out.labels.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // The negated test also rejects NaN; values such as 3.5 or 1e10 throw.
        if (!(std::isfinite(v) && v == std::floor(v) && v >= std::numeric_limits<int32_t>::min() &&
              v <= std::numeric_limits<int32_t>::max())) {
            const int64_t nx = out.dim[0], ny = out.dim[1];
            const int64_t idx = static_cast<int64_t>(i);
            std::ostringstream reason;
            // The flat index runs x fastest: x = i % nx, y = (i / nx) % ny, z = i / (nx * ny);
            // with nx = ny = 10, i = 123 is voxel (3, 2, 1).
            reason << path << ": not a label image: value " << v << " at voxel (" << idx % nx << ", " << (idx / nx) % ny
                   << ", " << idx / (nx * ny) << ") is not a whole number";
            throw NiftiError(reason.str());
        }
        out.labels[i] = static_cast<int32_t>(v);
    }
    return out;
}

LabelImage resampleLabels(const LabelImage& labels, const NiftiHeader& grid)
{
    if (sameGrid(labels, grid)) {
        return labels;
    }
    // The grids differ here, and without both affines there is no world space to relate them.
    if (labels.affineSource == AffineSource::None || grid.affineSource == AffineSource::None) {
        throw NiftiError(std::string("the label image and the series lie on different grids and ") +
                         (labels.affineSource == AffineSource::None ? "the label image" : "the series") +
                         " has neither sform nor qform, so they cannot be matched in world space");
    }
    Eigen::FullPivLU<Eigen::Matrix4d> lu(labels.voxelToWorld);
    // A non-finite entry in either affine also ends here, under the same message.
    if (!lu.isInvertible() || !labels.voxelToWorld.allFinite() || !grid.voxelToWorld.allFinite()) {
        throw NiftiError("the label image's voxel-to-world affine is not invertible");
    }
    // Maps a series voxel to world coordinates and then to label-image voxel coordinates.
    const Eigen::Matrix4d gridToLabels = lu.inverse() * grid.voxelToWorld;

    LabelImage out;
    out.dim = {grid.dim[0], grid.dim[1], grid.dim[2]};
    out.affineSource = grid.affineSource;
    out.voxelToWorld = grid.voxelToWorld;
    // Voxels that map outside the label image keep the label 0.
    out.labels.assign(static_cast<size_t>(out.voxelCount()), 0);
    const int64_t lx = labels.dim[0], ly = labels.dim[1], lz = labels.dim[2];
    size_t n = 0;
    for (int64_t k = 0; k < out.dim[2]; ++k) {
        for (int64_t j = 0; j < out.dim[1]; ++j) {
            for (int64_t i = 0; i < out.dim[0]; ++i, ++n) {
                const Eigen::Vector4d p = gridToLabels * Eigen::Vector4d(double(i), double(j), double(k), 1.0);
                // floor(p + 0.5) rounds to nearest with ties upward, and kTieSlack keeps round-off
                // from undoing a tie: p = 1.4999999 still gives 2.
                const double fx = std::floor(p[0] + 0.5 + kTieSlack);
                const double fy = std::floor(p[1] + 0.5 + kTieSlack);
                const double fz = std::floor(p[2] + 0.5 + kTieSlack);
                if (fx < 0 || fy < 0 || fz < 0 || fx >= double(lx) || fy >= double(ly) || fz >= double(lz)) {
                    continue;
                }
                const int64_t a = static_cast<int64_t>(fx), b = static_cast<int64_t>(fy), c = static_cast<int64_t>(fz);
                // The label image is indexed x fastest, the same layout readLabelImage fills.
                out.labels[n] = labels.labels[static_cast<size_t>(a + lx * (b + ly * c))];
            }
        }
    }
    return out;
}

LabelImage readLabelImage(const std::string& path, const NiftiHeader& grid)
{
    try {
        return resampleLabels(readLabelImage(path), grid);
    } catch (const NiftiError& e) {
        const std::string what = e.what();
        // A message that already starts with the path is rethrown as it is; others, such as those
        // from resampleLabels, get the path prefixed.
        if (what.rfind(path, 0) == 0) {
            throw;
        }
        throw NiftiError(path + ": " + what);
    }
}

std::vector<int32_t> presentLabels(const LabelImage& labels)
{
    std::vector<int32_t> found;
    std::vector<int32_t> sorted;
    int32_t last = 0;
    for (int32_t v : labels.labels) {
        // Labels come in long runs; skipping repeats keeps the sort small.
        if (v != 0 && v != last) {
            sorted.push_back(v);
            last = v;
        }
    }
    std::sort(sorted.begin(), sorted.end());
    // The result is ascending, with each label once.
    std::unique_copy(sorted.begin(), sorted.end(), std::back_inserter(found));
    return found;
}

} // namespace engine
