#pragma once

// Reading a weight matrix as an undirected graph, shared by the measures.

#include "pathkernels.h"

#include <Eigen/Core>

#include <cmath>
#include <vector>

namespace lumetra::detail {

inline bool isEdge(float w)
{
    return std::isfinite(w) && w > 0.0f;
}

// Edge weights from the upper triangle: S(i, j) = S(j, i) = w_ij for i < j when that is an edge, else 0;
// zero diagonal. Requires a square matrix.
Eigen::MatrixXf edgeWeights(const Eigen::MatrixXf& w);

// Sorted neighbour list of every node of an edge-weight matrix.
std::vector<std::vector<int>> neighbours(const Eigen::MatrixXf& s);

// Row-major distance buffer for the nodes `verts` of an edge-weight matrix: length(s_ij) on edges,
// 0 on the diagonal, +inf elsewhere and in the padding. stride = paddedStride(verts.size()).
void fillLengths(const Eigen::MatrixXf& s, const std::vector<int>& verts, double (*length)(double), FloatBuffer& d);

// All-pairs shortest distances over lengths 1 / w of an edge-weight matrix, n rows of paddedStride(n).
FloatBuffer allPairsDistances(const Eigen::MatrixXf& s);

} // namespace lumetra::detail
