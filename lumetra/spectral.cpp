// Spectral Euclidean distance between two matrices.

#include "lumetra.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace lumetra::distances {
namespace {

// Eigenvalues of the symmetric part, zero-padded to `size` values, in descending order.
Eigen::VectorXd paddedSpectrum(const Eigen::MatrixXf& m, Eigen::Index size)
{
    Eigen::VectorXd spectrum = Eigen::VectorXd::Zero(size);
    if (m.rows() > 0) {
        const Eigen::MatrixXd a = m.cast<double>();
        const Eigen::MatrixXd sym = 0.5 * (a + a.transpose());
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(sym, Eigen::EigenvaluesOnly);
        if (es.info() != Eigen::Success)
            return Eigen::VectorXd::Constant(size, std::numeric_limits<double>::quiet_NaN());
        spectrum.head(m.rows()) = es.eigenvalues();
    }
    std::sort(spectrum.data(), spectrum.data() + size, std::greater<double>());
    return spectrum;
}

} // namespace

float spectral_euclidean(Eigen::MatrixXf& a, Eigen::MatrixXf& b, int n)
{
    if (a.rows() != a.cols() || b.rows() != b.cols() || !a.allFinite() || !b.allFinite())
        return std::numeric_limits<float>::quiet_NaN();
    Eigen::Index size = std::max<Eigen::Index>({static_cast<Eigen::Index>(std::max(n, 0)), a.rows(), b.rows()});
    // Padding beyond rows(a) + rows(b) only adds zeros facing zeros (the positive eigenvalues align at the
    // top, the negative ones at the bottom, and they can no longer overlap), so it cannot change the
    // distance and need not be allocated.
    size = std::min(size, a.rows() + b.rows());
    if (size == 0)
        return 0.0f;
    return static_cast<float>((paddedSpectrum(a, size) - paddedSpectrum(b, size)).norm());
}

} // namespace lumetra::distances
