/*
 * Finds a reference matrix G for a set of positive definite covariances and maps each covariance C
 * into the tangent space at G as log(G^-1/2 C G^-1/2). Starting from the arithmetic mean, it moves
 * G along the exponential of the mean tangent matrix and accepts a step only when the Frobenius
 * norm of that mean falls. It stops when the norm is under tolerance, after 100 accepted updates,
 * once the step shrinks to 1e-12, or on a non-finite norm.
 */
#include "tangentspace.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace groupstats {
namespace {

constexpr double tolerance = 1e-7;
// Only accepted updates count toward this limit; rejected, halved steps do not use it up.
constexpr int maxSteps = 100; // accepted updates

// V f(Λ) Vᵀ from one symmetric eigendecomposition.
template <typename F> Eigen::MatrixXd apply(const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>& es, F f)
{
    const Eigen::VectorXd values = es.eigenvalues().unaryExpr(f);
    return es.eigenvectors() * values.asDiagonal() * es.eigenvectors().transpose();
}

Eigen::MatrixXd symmetric(const Eigen::MatrixXd& m)
{
    return 0.5 * (m + m.transpose());
}

// Expects positive definite input: a zero eigenvalue would give -infinity and a negative one NaN.
Eigen::MatrixXd logarithm(const Eigen::MatrixXd& m)
{
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(symmetric(m));
    return apply(es, [](double x) { return std::log(x); });
}

} // namespace

double smallestEigenvalue(const Eigen::Ref<const Eigen::MatrixXd>& m)
{
    // NaN marks unusable input. A 0 x 0 matrix gets +infinity, so it passes a positivity test. The
    // solver returns eigenvalues ascending, so entry 0 is the smallest.
    if (m.rows() != m.cols() || !m.allFinite())
        return std::numeric_limits<double>::quiet_NaN();
    if (m.rows() == 0)
        return std::numeric_limits<double>::infinity();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(symmetric(m), Eigen::EigenvaluesOnly);
    return es.info() == Eigen::Success ? es.eigenvalues()(0) : std::numeric_limits<double>::quiet_NaN();
}

TangentSpace tangentSpace(const std::vector<Eigen::MatrixXd>& covariances)
{
    if (covariances.empty())
        throw std::invalid_argument("no covariance matrices");
    const Eigen::Index n = covariances.front().rows();
    std::vector<Eigen::MatrixXd> c;
    c.reserve(covariances.size());
    for (std::size_t i = 0; i < covariances.size(); ++i) {
        const Eigen::MatrixXd& m = covariances[i];
        if (m.rows() != n || m.cols() != n)
            throw std::invalid_argument("covariance " + std::to_string(i) + " differs in size");
        // Written as !(x > 0.0) so that a NaN also fails.
        if (!(smallestEigenvalue(m) > 0.0))
            throw std::invalid_argument("covariance " + std::to_string(i) + " is not positive definite");
        c.push_back(symmetric(m));
    }
    const double count = static_cast<double>(c.size());

    // Tangent matrices at g and the norm of their mean.
    struct Point
    {
        Eigen::MatrixXd g;
        std::vector<Eigen::MatrixXd> tangents;
        Eigen::MatrixXd mean;
        double norm = 0.0;
    };
    // whiten is G^-1/2, and each tangent is the logarithm of one covariance seen from G.
    auto at = [&](Eigen::MatrixXd g) {
        Point p{std::move(g), {}, Eigen::MatrixXd::Zero(n, n), 0.0};
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(p.g);
        const Eigen::MatrixXd whiten = apply(es, [](double x) { return 1.0 / std::sqrt(x); });
        for (const auto& m : c) {
            p.tangents.push_back(logarithm(whiten * m * whiten));
            p.mean += p.tangents.back();
        }
        p.mean /= count;
        p.norm = p.mean.norm();
        return p;
    };

    Eigen::MatrixXd start = Eigen::MatrixXd::Zero(n, n);
    for (const auto& m : c)
        start += m;
    Point current = at(start / count);
    // The full step G^1/2 exp(mean) G^1/2 is exact when the matrices commute, but overshoots and can
    // diverge on ill-conditioned sets: a step that does not reduce the norm of the mean logarithm is
    // halved and tried again. The fixed point, the geometric mean, is the same.
    TangentSpace result;
    double step = 1.0;
    int updates = 0;
    while (current.norm >= tolerance && updates < maxSteps && step > 1e-12 && std::isfinite(current.norm)) {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(current.g);
        const Eigen::MatrixXd root = apply(es, [](double x) { return std::sqrt(x); });
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> meanEs(symmetric(current.mean));
        const double s = step;
        // The candidate is G^1/2 exp(s * mean) G^1/2 for the current step s.
        Point next = at(symmetric(root * apply(meanEs, [s](double x) { return std::exp(s * x); }) * root));
        if (next.norm < current.norm) {
            current = std::move(next);
            ++updates;
            // An accepted step doubles the step again, up to 1: a rejected 1 followed by an
            // accepted 0.5 tries 1 next time.
            step = std::min(1.0, 2.0 * step);
        } else {
            step /= 2.0;
        }
    }
    result.reference = std::move(current.g);
    result.tangents = std::move(current.tangents);
    result.iterations = updates;
    result.residual = current.norm;
    // converged reflects only whether the final norm is under tolerance, so every other stop
    // leaves it false.
    result.converged = current.norm < tolerance;
    for (auto& t : result.tangents)
        t = symmetric(t);
    return result;
}

} // namespace groupstats
