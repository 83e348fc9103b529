/*
 * Fits a design of a constant, an optional ramp and the confound columns to all finite region
 * columns at once, and keeps the residuals. Confound columns are checked, and their NaN values
 * filled with the column mean, while the design is built. Any failure returns early with error set
 * and no series. Region columns holding a non-finite value are copied through unfitted.
 */
#include "cleaning.h"

#include <Eigen/QR>

#include <cmath>

namespace engine {

Cleaned regressOut(const Eigen::Ref<const Eigen::MatrixXd>& series, const Eigen::Ref<const Eigen::MatrixXd>& confounds,
                   bool detrend)
{
    Cleaned result;
    const Eigen::Index volumes = series.rows();
    if (confounds.cols() > 0 && confounds.rows() != volumes) {
        result.error = "The confounds have " + std::to_string(confounds.rows()) + " rows for " +
                       std::to_string(volumes) + " volumes.";
        return result;
    }
    const Eigen::Index terms = 1 + (detrend ? 1 : 0) + confounds.cols();
    Eigen::MatrixXd design(volumes, terms);
    design.col(0).setOnes();
    if (detrend)
        design.col(1) = Eigen::VectorXd::LinSpaced(volumes, 0.0, double(volumes - 1));
    // This is the index of the first confound column: 2 with detrend, 1 without.
    const Eigen::Index first = terms - confounds.cols();
    result.replacedSamples.assign(size_t(confounds.cols()), 0);
    for (Eigen::Index c = 0; c < confounds.cols(); ++c) {
        const auto column = confounds.col(c);
        double sum = 0.0;
        Eigen::Index finite = 0;
        for (Eigen::Index t = 0; t < volumes; ++t) {
            if (std::isinf(column(t))) {
                result.error = "Confound column " + std::to_string(c + 1) + " holds an infinite value.";
                return result;
            }
            if (!std::isnan(column(t))) {
                sum += column(t);
                ++finite;
            }
        }
        if (finite == 0) {
            result.error = "Confound column " + std::to_string(c + 1) + " has no value.";
            return result;
        }
        const double mean = sum / double(finite);
        result.replacedSamples[size_t(c)] = int(volumes - finite);
        // Example: a column (1, NaN, 3) has mean 2 over its finite rows, so it becomes (1, 2, 3)
        // and counts one replaced sample.
        design.col(first + c) = column.unaryExpr([mean](double v) { return std::isnan(v) ? mean : v; });
    }

    result.series = series;
    std::vector<Eigen::Index> finiteColumns;
    for (Eigen::Index r = 0; r < series.cols(); ++r)
        if (series.col(r).allFinite())
            finiteColumns.push_back(r);
    // With no finite column or no volumes, the input series is returned unchanged.
    if (finiteColumns.empty() || volumes == 0)
        return result;
    Eigen::MatrixXd y(volumes, Eigen::Index(finiteColumns.size()));
    for (size_t k = 0; k < finiteColumns.size(); ++k)
        y.col(Eigen::Index(k)) = series.col(finiteColumns[k]);
    // One decomposition serves every region column, and y is turned into the residuals y -
    // design·beta in place.
    const Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> fit(design);
    const Eigen::MatrixXd beta = fit.solve(y);
    y.noalias() -= design * beta;
    for (size_t k = 0; k < finiteColumns.size(); ++k)
        result.series.col(finiteColumns[k]) = y.col(Eigen::Index(k));
    return result;
}

} // namespace engine
