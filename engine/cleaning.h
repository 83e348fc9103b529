#pragma once
// Removing nuisance signals from region series before estimation: a constant, an
// optional linear trend and confound columns, fitted jointly by least squares.
#include <Eigen/Core>

#include <string>
#include <vector>

namespace engine {

struct Cleaned
{
    Eigen::MatrixXd series;           // T x R residuals; columns with a non-finite value as given
    std::vector<int> replacedSamples; // per confound column, how many "n/a" took the column mean
    std::string error;                // non-empty: nothing was removed
    bool ok() const { return error.empty(); }
};

// `series`: T x R; `confounds`: T x C, NaN marking "n/a" (replaced by that column's mean
// over its other rows). The design [1, (t), confounds] is fitted to every region column
// at once; rank-deficient designs (a confound repeating the constant) are handled by a
// minimum-norm fit, whose residuals are the same. Refused: a confound row count other
// than T, a confound column without any finite value or with an infinite one.
Cleaned regressOut(const Eigen::Ref<const Eigen::MatrixXd>& series, const Eigen::Ref<const Eigen::MatrixXd>& confounds,
                   bool detrend);

} // namespace engine
