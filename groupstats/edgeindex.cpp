/*
 * Flattens an undirected n-node network to a vector in row-major upper-triangle order, where pair
 * (i, j) has i < j. All three functions share this loop order, so index k means the same edge in
 * each. For 4 nodes, k = 0..5 are (0,1), (0,2), (0,3), (1,2), (1,3) and (2,3).
 */
#include "edgeindex.h"

#include <cassert>

namespace groupstats {

std::vector<std::pair<int, int>> edgeNodes(int nodes)
{
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(static_cast<std::size_t>(edgeCount(nodes)));
    for (int i = 0; i < nodes; ++i)
        for (int j = i + 1; j < nodes; ++j)
            pairs.emplace_back(i, j);
    return pairs;
}

Eigen::VectorXd upperTriangle(const Eigen::Ref<const Eigen::MatrixXd>& m)
{
    const Eigen::Index n = m.rows();
    Eigen::VectorXd v(edgeCount(n));
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = i + 1; j < n; ++j)
            v(k++) = m(i, j);
    return v;
}

Eigen::MatrixXd fromUpperTriangle(const Eigen::Ref<const Eigen::VectorXd>& values, int nodes, double diagonal)
{
    assert(values.size() == edgeCount(nodes));
    Eigen::MatrixXd m = Eigen::MatrixXd::Constant(nodes, nodes, diagonal);
    Eigen::Index k = 0;
    for (int i = 0; i < nodes; ++i)
        for (int j = i + 1; j < nodes; ++j) {
            m(i, j) = values(k);
            m(j, i) = values(k);
            ++k;
        }
    return m;
}

} // namespace groupstats
