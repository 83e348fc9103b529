// Per-node measures and global efficiency.

#include "graph.h"
#include "lumetra.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>

namespace lumetra {

using detail::edgeWeights;

namespace {

bool square(const Eigen::MatrixXf& w)
{
    return w.rows() == w.cols();
}

// Narrows each double to float; the output has exactly v.size() entries.
std::vector<float> toVector(const Eigen::VectorXd& v)
{
    std::vector<float> out(static_cast<std::size_t>(v.size()));
    for (Eigen::Index i = 0; i < v.size(); ++i)
        out[static_cast<std::size_t>(i)] = static_cast<float>(v(i));
    return out;
}

// Sum over j != i of 1 / d_ij for every node, over lengths 1 / w.
Eigen::VectorXd inverseDistanceSums(const Eigen::MatrixXf& s)
{
    const int n = static_cast<int>(s.rows());
    const int stride = detail::paddedStride(n);
    detail::FloatBuffer d = detail::allPairsDistances(s);
    // Weight 1 on the n real columns and 0 in the padding, so padding (+inf) adds 0 / inf = 0, and
    // an unreachable node adds 1 / inf = 0.
    detail::FloatBuffer ones(static_cast<std::size_t>(stride), 0.0f);
    std::fill(ones.begin(), ones.begin() + n, 1.0f);
    Eigen::VectorXd sums(n);
    for (int i = 0; i < n; ++i) {
        float* row = d.data() + static_cast<std::ptrdiff_t>(i) * stride;
        row[i] = detail::kInf; // leaves j == i out of the sum
        // No restore of the diagonal is needed because d is discarded after the loop.
        sums(i) = detail::weightedInverseSum(row, ones.data(), stride);
    }
    return sums;
}

} // namespace

std::vector<float> degree(const Eigen::MatrixXf& w)
{
    if (!square(w))
        return {};
    const Eigen::MatrixXf s = edgeWeights(w);
    // Counts positive entries per column of the symmetric edge matrix; a node with edges to two
    // others gets 2.
    return toVector((s.array() > 0.0f).cast<double>().colwise().sum().transpose());
}

std::vector<float> strength(const Eigen::MatrixXf& w)
{
    if (!square(w))
        return {};
    // Absent edges are 0 after edgeWeights, so each column sum adds only edge weights, accumulated
    // in double.
    return toVector(edgeWeights(w).cast<double>().colwise().sum().transpose());
}

std::vector<float> clustering_coeff(const Eigen::MatrixXf& w)
{
    if (!square(w))
        return {};
    const Eigen::MatrixXf s = edgeWeights(w);
    const Eigen::MatrixXd c = s.cast<double>().unaryExpr([](double v) { return std::cbrt(v); });
    // Weighted triangles through i: (C^3)_ii = sum_{j,h} c_ij c_jh c_hi (j != h through the zero diagonal).
    Eigen::MatrixXd c2;
    c2.noalias() = c * c;
    // The column sum of C^2 .* C is sum_j (C^2)_ji c_ji, which is (C^3)_ii since C is symmetric.
    const Eigen::VectorXd cycles = c2.cwiseProduct(c).colwise().sum().transpose();
    const Eigen::VectorXd k = (s.array() > 0.0f).cast<double>().colwise().sum().transpose();
    Eigen::VectorXd cc = Eigen::VectorXd::Zero(s.rows());
    // Nodes with k < 2 keep 0, so k (k - 1) is never 0; e.g. a triangle with all weights 1 gives
    // cycles 2 and k 2, so 2 / 2 = 1.
    for (Eigen::Index i = 0; i < cc.size(); ++i)
        if (k(i) >= 2.0)
            cc(i) = cycles(i) / (k(i) * (k(i) - 1.0));
    return toVector(cc);
}

std::vector<float> eigenvector_centrality(const Eigen::MatrixXf& w)
{
    if (!square(w))
        return {};
    const Eigen::MatrixXd s = edgeWeights(w).cast<double>();
    const Eigen::Index n = s.rows();
    // An edgeless matrix has no meaningful leading eigenvector, so zeros are returned without
    // running the solver.
    if (n == 0 || (s.array() == 0.0).all())
        return std::vector<float>(static_cast<std::size_t>(n), 0.0f);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(s, Eigen::ComputeEigenvectors);
    if (es.info() != Eigen::Success)
        return std::vector<float>(static_cast<std::size_t>(n), std::numeric_limits<float>::quiet_NaN());
    // Eigenvalues come in increasing order: the last column belongs to the largest.
    Eigen::VectorXd v = es.eigenvectors().col(n - 1).cwiseAbs();
    const double norm = v.norm();
    // The guard avoids dividing an all-zero vector by 0.
    if (norm > 0.0)
        v /= norm;
    return toVector(v);
}

std::vector<float> nodal_global_efficiency(const Eigen::MatrixXf& w)
{
    if (!square(w))
        return {};
    const Eigen::Index n = w.rows();
    if (n < 2)
        return std::vector<float>(static_cast<std::size_t>(n), 0.0f);
    // Each node's sum is divided by n - 1; e.g. n = 3 with a sum of 1.5 gives 0.75.
    return toVector(inverseDistanceSums(edgeWeights(w)) / static_cast<double>(n - 1));
}

float global_efficiency(const Eigen::MatrixXf& w)
{
    if (!square(w))
        return std::numeric_limits<float>::quiet_NaN();
    const Eigen::Index n = w.rows();
    if (n < 2)
        return 0.0f;
    // Dividing the total by n (n - 1) equals averaging the nodal efficiencies, each of which
    // divides by n - 1.
    const double total = inverseDistanceSums(edgeWeights(w)).sum();
    return static_cast<float>(total / (static_cast<double>(n) * static_cast<double>(n - 1)));
}

} // namespace lumetra
