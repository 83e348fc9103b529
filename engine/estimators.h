#pragma once
// Connectivity estimates from region series in double precision: correlation, partial
// correlation, covariance and precision, empirical or shrunk after Ledoit and Wolf (2004).
//
// Series are T volumes x R regions. Covariance divides by T. A column holding any
// non-finite value (a region without voxels, or volumes without a finite sample) is left
// out of the estimate: the other regions are estimated without it and its row and column
// are NaN. An estimate that cannot be made (too few volumes, a singular covariance) is a
// matrix of NaN with the reason, never a matrix of zeros.
#include "settings.h"

#include <Eigen/Core>

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Estimate
{
    Eigen::MatrixXd matrix;          // R x R; NaN where undefined
    std::optional<double> shrinkage; // Ledoit-Wolf, when defined
    bool defined = false;            // false: every entry NaN, `reason` says why
    std::string reason;              // empty when defined
    std::vector<int> leftOut;        // columns with a non-finite value
    std::vector<int> constant;       // columns without variance (correlations undefined)
};

// Fewest volumes an estimate of `regions` regions needs: 3, and for partial correlation
// and precision with the empirical estimator regions + 1 (below that the covariance of
// the centred series is singular).
int minimumVolumes(Kind kind, Estimator estimator, int regions);

// `series`: T x R. For correlation, partial correlation and precision, a region without
// variance is left out like a missing one (listed in `constant`); for covariance its
// zero variance is a value. Off the diagonal, empirical correlation and partial
// correlation agree with the plug-in's single-precision numbers; the diagonal holds what
// was estimated (1 for both correlations, the variances for covariance).
Estimate estimate(const Eigen::Ref<const Eigen::MatrixXd>& series, Kind kind, Estimator estimator);

// The value mode off the diagonal; the diagonal and NaN entries stay as they are.
// Absolute |x|; positive x if x >= 0 else 0; negative |x| if x < 0 else 0.
void applyValueMode(Eigen::MatrixXd& matrix, ValueMode mode);

} // namespace engine
