#pragma once
// Edges of an undirected network on n nodes, numbered along the upper triangle row by row:
// (0,1), (0,2), ..., (0,n-1), (1,2), ... Every group-level table uses this order.
#include <Eigen/Core>

#include <utility>
#include <vector>

namespace groupstats {

inline Eigen::Index edgeCount(Eigen::Index nodes)
{
    return nodes < 2 ? 0 : nodes * (nodes - 1) / 2;
}

// Node pairs (i, j), i < j, in edge order.
std::vector<std::pair<int, int>> edgeNodes(int nodes);

// The upper triangle of a square matrix in edge order.
Eigen::VectorXd upperTriangle(const Eigen::Ref<const Eigen::MatrixXd>& m);

// Symmetric n x n matrix holding `values` (edge order) off the diagonal and `diagonal` on it.
Eigen::MatrixXd fromUpperTriangle(const Eigen::Ref<const Eigen::VectorXd>& values, int nodes, double diagonal);

} // namespace groupstats
