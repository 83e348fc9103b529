#pragma once
// Spanning trees and graph measures of an estimated matrix. Both work on the treated matrix
// (zero diagonal, exact symmetry) of the regions that were estimated: a region left out of
// the estimate (NaN diagonal) is no node, and its values are NaN.
#include "derivativewriter.h"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace engine {

// Maximum spanning tree (a forest on disconnected graphs) over the entries > 0; tree edges
// hold the matrix's value in both triangles, other entries 0; rows and columns of left-out
// regions NaN. An undefined matrix (every entry NaN) gives a matrix of NaN.
Eigen::MatrixXd maximumSpanningTree(const Eigen::MatrixXd& matrix);

// The six node measures for every region (clustering_coefficient, local_efficiency, degree,
// strength, eigenvector_centrality, nodal_global_efficiency), then global_efficiency with node
// "n/a", as rows of the long-format table under `relmatName`.
std::vector<GraphMeasureRow> graphMeasures(const Eigen::MatrixXd& matrix, const std::vector<std::string>& names,
                                           const std::string& relmatName);

} // namespace engine
