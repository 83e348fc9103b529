/*
 * Turns a weight matrix into a symmetric edge-weight matrix, lists each node's neighbours, and
 * builds padded row-major distance buffers from it; allPairsDistances chains fillLengths with
 * relaxThrough, using every vertex as a pivot, to get all shortest paths.
 */
#include "graph.h"

#include <numeric>

namespace lumetra::detail {

Eigen::MatrixXf edgeWeights(const Eigen::MatrixXf& w)
{
    const Eigen::Index n = w.rows();
    Eigen::MatrixXf s = Eigen::MatrixXf::Zero(n, n);
    // Only the upper triangle (i < j) is read, so w(j, i) never affects the result, and the
    // diagonal stays 0 because i never reaches j.
    for (Eigen::Index j = 1; j < n; ++j) {
        for (Eigen::Index i = 0; i < j; ++i) {
            const float v = w(i, j);
            if (isEdge(v)) {
                s(i, j) = v;
                s(j, i) = v;
            }
        }
    }
    return s;
}

std::vector<std::vector<int>> neighbours(const Eigen::MatrixXf& s)
{
    const int n = static_cast<int>(s.rows());
    std::vector<std::vector<int>> nb(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (s(j, i) > 0.0f)
                nb[static_cast<std::size_t>(i)].push_back(j);
    return nb;
}

void fillLengths(const Eigen::MatrixXf& s, const std::vector<int>& verts, double (*length)(double), FloatBuffer& d)
{
    const int m = static_cast<int>(verts.size());
    const int stride = paddedStride(m);
    d.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(stride), kInf);
    for (int a = 0; a < m; ++a) {
        float* row = d.data() + static_cast<std::ptrdiff_t>(a) * stride;
        for (int b = 0; b < m; ++b) {
            const float w = s(verts[static_cast<std::size_t>(b)], verts[static_cast<std::size_t>(a)]);
            if (w > 0.0f)
                row[b] = static_cast<float>(length(static_cast<double>(w)));
        }
        // Written after the edge loop, so the diagonal is 0 whatever s holds there; padding
        // columns keep +inf.
        row[a] = 0.0f;
    }
}

FloatBuffer allPairsDistances(const Eigen::MatrixXf& s)
{
    const int n = static_cast<int>(s.rows());
    std::vector<int> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    FloatBuffer d;
    fillLengths(
        s, all, [](double w) { return 1.0 / w; }, d);
    // Every vertex is both a row and a pivot, which meets relaxThrough's rule and gives full
    // Floyd-Warshall; e.g. edges 0-1 of weight 2 and 1-2 of weight 4 give d(0, 2) = 0.5 + 0.25 =
    // 0.75.
    relaxThrough(d.data(), paddedStride(n), all.data(), n, all.data(), n);
    return d;
}

} // namespace lumetra::detail
