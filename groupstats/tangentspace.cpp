#include "tangentspace.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace groupstats {
namespace {

constexpr double tolerance = 1e-7;
constexpr int maxSteps = 100;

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

Eigen::MatrixXd logarithm(const Eigen::MatrixXd& m)
{
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(symmetric(m));
    return apply(es, [](double x) { return std::log(x); });
}

} // namespace

double smallestEigenvalue(const Eigen::Ref<const Eigen::MatrixXd>& m)
{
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
        if (!(smallestEigenvalue(m) > 0.0))
            throw std::invalid_argument("covariance " + std::to_string(i) + " is not positive definite");
        c.push_back(symmetric(m));
    }
    const double count = static_cast<double>(c.size());

    TangentSpace result;
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(n, n);
    for (const auto& m : c)
        g += m;
    g /= count;
    for (int step = 0;; ++step) {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(symmetric(g));
        const Eigen::MatrixXd root = apply(es, [](double x) { return std::sqrt(x); });
        const Eigen::MatrixXd whiten = apply(es, [](double x) { return 1.0 / std::sqrt(x); });
        result.tangents.clear();
        Eigen::MatrixXd mean = Eigen::MatrixXd::Zero(n, n);
        for (const auto& m : c) {
            result.tangents.push_back(logarithm(whiten * m * whiten));
            mean += result.tangents.back();
        }
        mean /= count;
        result.reference = g;
        result.iterations = step;
        result.residual = mean.norm();
        if (result.residual < tolerance) {
            result.converged = true;
            break;
        }
        if (step == maxSteps || !std::isfinite(result.residual))
            break;
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> meanEs(symmetric(mean));
        g = symmetric(root * apply(meanEs, [](double x) { return std::exp(x); }) * root);
    }
    for (auto& t : result.tangents)
        t = symmetric(t);
    return result;
}

} // namespace groupstats
