/*
 * Turns a T x R block of region series into one R x R connectivity matrix. estimate first sets
 * aside columns with non-finite values and, except for covariance, columns with no variance. It
 * then centres the rest, checks the volume count against minimumVolumes, forms the covariance
 * empirically or through ledoitWolf, derives the requested kind, and writes the values back into
 * an all-NaN R x R matrix at the kept columns' positions. Every failure goes through undefined,
 * which keeps the leftOut and constant lists gathered so far. applyValueMode is a separate pass
 * over a finished matrix.
 */
#include "estimators.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Ledoit-Wolf shrinkage towards mu * I of the covariance of the centred `x` (T x p),
// with the empirical covariance dividing by T. Returns the shrinkage; `sigma` receives
// the shrunk covariance.
double ledoitWolf(const Eigen::MatrixXd& x, Eigen::MatrixXd* sigma)
{
    const double t = double(x.rows());
    const double p = double(x.cols());
    // Empirical covariance dividing by T, then symmetrised to remove round-off asymmetry.
    Eigen::MatrixXd s = x.transpose() * x / t;
    s = 0.5 * (s + s.transpose()).eval();
    const double mu = s.trace() / p;
    // beta: mean over volumes of ||x_t x_t' - S||_F^2, written with the squared samples so
    // that no p x p matrix per volume is formed.
    const Eigen::MatrixXd x2 = x.array().square().matrix();
    // (x2' x2).sum() / t is the mean over volumes of (sum_i x_ti^2)^2 = ||x_t x_t'||_F^2;
    // subtracting ||S||_F^2 leaves the mean of ||x_t x_t' - S||_F^2, since the cross term averages
    // to -2||S||_F^2.
    const double fourth = (x2.transpose() * x2).sum() / t;
    double beta = (fourth - s.squaredNorm()) / (p * t);
    Eigen::MatrixXd centredOnMu = s;
    centredOnMu.diagonal().array() -= mu;
    // delta: squared distance of S from mu * I, scaled by p.
    const double delta = centredOnMu.squaredNorm() / p;
    // Capping beta at delta keeps the shrinkage within [0, 1]. Example: beta 0.2 and delta 0.8
    // give 0.25, so sigma = 0.75 S + 0.25 mu I.
    beta = std::min(beta, delta);
    const double shrinkage = (beta <= 0.0 || delta <= 0.0) ? 0.0 : beta / delta;
    *sigma = (1.0 - shrinkage) * s;
    sigma->diagonal().array() += shrinkage * mu;
    return shrinkage;
}

// Takes the partly filled Estimate by value so leftOut and constant survive; the NaN matrix covers
// all R regions, not only the kept ones.
Estimate undefined(Estimate e, Eigen::Index regions, std::string reason)
{
    e.matrix = Eigen::MatrixXd::Constant(regions, regions, NaN);
    e.defined = false;
    e.shrinkage.reset();
    e.reason = std::move(reason);
    return e;
}

} // namespace

int minimumVolumes(Kind kind, Estimator estimator, int regions)
{
    const bool inverts = kind == Kind::PartialCorrelation || kind == Kind::Precision;
    // Empirical inversion needs a full-rank centred series, and centring removes one degree of
    // freedom, so 10 regions need 11 volumes; every other case only needs the floor of 3.
    if (inverts && estimator == Estimator::Empirical)
        return std::max(3, regions + 1);
    return 3;
}

Estimate estimate(const Eigen::Ref<const Eigen::MatrixXd>& series, Kind kind, Estimator estimator)
{
    const Eigen::Index volumes = series.rows();
    const Eigen::Index regions = series.cols();
    Estimate result;

    std::vector<Eigen::Index> kept;
    for (Eigen::Index r = 0; r < regions; ++r) {
        // allFinite rejects NaN and infinity, so a single bad volume sets the whole region aside.
        if (!series.col(r).allFinite())
            result.leftOut.push_back(int(r));
        else
            kept.push_back(r);
    }
    // Checked after leftOut is filled, so even this undefined result lists the non-finite columns.
    if (volumes < 3)
        return undefined(std::move(result), regions,
                         std::to_string(volumes) + " volumes are too few for an estimate (at least 3 are needed).");

    // Centre the kept columns; a column without variance has no correlation with
    // anything, so it leaves every kind but covariance.
    Eigen::MatrixXd x(volumes, Eigen::Index(kept.size()));
    Eigen::Index used = 0;
    std::vector<Eigen::Index> columns;
    for (const Eigen::Index r : kept) {
        const auto column = series.col(r);
        const double mean = column.mean();
        // The largest magnitude is floored at the smallest normal double, so a column of zeros
        // still yields a positive threshold.
        const double scale = std::max(column.cwiseAbs().maxCoeff(), std::numeric_limits<double>::min());
        const Eigen::VectorXd centred = column.array() - mean;
        // Flat when the RMS deviation is at most 1e-10 of the column's largest magnitude; scaling
        // each factor first keeps the square from overflowing for very large values. A column of
        // 5.0 everywhere has a centred norm of 0 and is flat.
        const bool flat = centred.squaredNorm() <= double(volumes) * (1e-10 * scale) * (1e-10 * scale);
        if (flat && kind != Kind::Covariance) {
            result.constant.push_back(int(r));
            continue;
        }
        x.col(used++) = centred;
        columns.push_back(r);
    }
    // x was sized for every kept column; trimming to `used` drops the slots of flat columns.
    x.conservativeResize(volumes, used);
    if (used == 0)
        return undefined(std::move(result), regions, "No region has a series to estimate from.");
    // Only the regions actually used count, so regions set aside lower the requirement.
    const int needed = minimumVolumes(kind, estimator, int(used));
    if (volumes < needed)
        return undefined(std::move(result), regions,
                         std::to_string(volumes) + " volumes are too few for " + optionName(kind) + " of " +
                             std::to_string(used) + " regions with the " + optionName(estimator) +
                             " estimator (at least " + std::to_string(needed) + " are needed).");

    Eigen::MatrixXd sigma;
    if (estimator == Estimator::Empirical) {
        // Divides by T, the same convention as ledoitWolf.
        sigma = x.transpose() * x / double(volumes);
        sigma = 0.5 * (sigma + sigma.transpose()).eval();
    } else if (kind == Kind::Correlation) {
        // Standardised columns, so that every region weighs the same in the shrinkage.
        const Eigen::ArrayXd scale = (x.colwise().squaredNorm().array() / double(volumes)).sqrt().transpose();
        // Dividing each column by its RMS gives unit variance; this branch is for correlation
        // only, where flat columns were already removed, so no scale is zero.
        const Eigen::MatrixXd z = x.array().rowwise() / scale.transpose();
        result.shrinkage = ledoitWolf(z, &sigma);
    } else {
        result.shrinkage = ledoitWolf(x, &sigma);
    }

    Eigen::MatrixXd value;
    switch (kind) {
    case Kind::Covariance: value = sigma; break;
    case Kind::Correlation: {
        // d holds 1 / sqrt of each variance, so D S D is the correlation; its diagonal is then set
        // to exactly 1.
        const Eigen::VectorXd d = sigma.diagonal().cwiseSqrt().cwiseInverse();
        value = d.asDiagonal() * sigma * d.asDiagonal();
        value = 0.5 * (value + value.transpose()).eval();
        value.diagonal().setOnes();
        break;
    }
    case Kind::PartialCorrelation:
    case Kind::Precision: {
        const Eigen::LLT<Eigen::MatrixXd> llt(sigma);
        // Besides a failed factorisation, a reciprocal condition estimate at or below 1e-13 counts
        // as singular; the negated comparison also treats a NaN estimate as singular.
        if (llt.info() != Eigen::Success || !(llt.rcond() > 1e-13))
            return undefined(std::move(result), regions,
                             "The covariance of the " + std::to_string(used) +
                                 " regions is singular (a region is a linear combination of others), so it "
                                 "has no inverse.");
        // Solving against the identity gives the inverse, which is symmetrised next.
        Eigen::MatrixXd precision = llt.solve(Eigen::MatrixXd::Identity(used, used));
        precision = 0.5 * (precision + precision.transpose()).eval();
        if (kind == Kind::Precision) {
            value = precision;
        } else {
            const Eigen::VectorXd d = precision.diagonal().cwiseSqrt().cwiseInverse();
            // Partial correlation is -P_ij / sqrt(P_ii P_jj), with its diagonal set to 1
            // afterwards.
            value = -(d.asDiagonal() * precision * d.asDiagonal());
            value = 0.5 * (value + value.transpose()).eval();
            value.diagonal().setOnes();
        }
        break;
    }
    }

    // columns[i] is the original index of the i-th used column, so rows and columns of regions set
    // aside stay NaN. Example: four regions with region 1 left out give columns = {0, 2, 3}, and
    // value(1, 2) lands at (2, 3).
    result.matrix = Eigen::MatrixXd::Constant(regions, regions, NaN);
    for (Eigen::Index i = 0; i < used; ++i)
        for (Eigen::Index j = 0; j < used; ++j)
            result.matrix(columns[size_t(i)], columns[size_t(j)]) = value(i, j);
    result.defined = true;
    return result;
}

void applyValueMode(Eigen::MatrixXd& matrix, ValueMode mode)
{
    if (mode == ValueMode::Signed)
        return;
    for (Eigen::Index j = 0; j < matrix.cols(); ++j)
        for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
            double& v = matrix(i, j);
            // The diagonal and NaN entries are skipped, so a correlation diagonal of 1 survives
            // every mode.
            if (i == j || std::isnan(v))
                continue;
            switch (mode) {
            case ValueMode::Signed: break;
            case ValueMode::Absolute: v = std::abs(v); break;
            case ValueMode::Positive: v = v >= 0.0 ? v : 0.0; break;
            // Negative mode keeps the magnitude of negative values: -0.4 becomes 0.4, and 0.3
            // becomes 0.
            case ValueMode::Negative: v = v < 0.0 ? -v : 0.0; break;
            }
        }
}

} // namespace engine
