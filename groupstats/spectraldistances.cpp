/*
 * Stores each matrix's descending eigenvalue spectrum as one column of a table, then fills a
 * symmetric matrix of pairwise Euclidean distances between the columns. A matrix with non-finite
 * entries, or one the solver fails on, gets a NaN spectrum, which makes its distances to all
 * others NaN while its own diagonal entry stays 0.
 */
#include "spectraldistances.h"

#include <Eigen/Eigenvalues>

#include <limits>
#include <stdexcept>

namespace groupstats {

Eigen::MatrixXd spectralDistances(const std::vector<Eigen::MatrixXd>& matrices)
{
    const auto count = static_cast<Eigen::Index>(matrices.size());
    // The first matrix fixes the size, and an empty list gives a 0 x 0 result.
    const Eigen::Index n = matrices.empty() ? 0 : matrices.front().rows();
    Eigen::MatrixXd spectra(n, count); // one spectrum per column, descending
    for (Eigen::Index s = 0; s < count; ++s) {
        const Eigen::MatrixXd& m = matrices[static_cast<std::size_t>(s)];
        if (m.rows() != n || m.cols() != n)
            throw std::invalid_argument("spectral distances need square matrices of one size");
        if (!m.allFinite()) {
            spectra.col(s).setConstant(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        Eigen::MatrixXd treated = 0.5 * (m + m.transpose());
        treated.diagonal().setZero();
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(treated, Eigen::EigenvaluesOnly);
        if (solver.info() != Eigen::Success)
            spectra.col(s).setConstant(std::numeric_limits<double>::quiet_NaN());
        else
            spectra.col(s) = solver.eigenvalues().reverse(); // the solver sorts ascending
    }
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(count, count);
    for (Eigen::Index i = 0; i < count; ++i)
        for (Eigen::Index j = i + 1; j < count; ++j)
            d(i, j) = d(j, i) = (spectra.col(i) - spectra.col(j)).norm();
    return d;
}

} // namespace groupstats
