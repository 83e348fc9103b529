/*
 * Estimated regions are those whose diagonal entry is finite. Both functions copy the estimated
 * rows and columns into a single-precision matrix, treat it with lumetra, and run lumetra's graph
 * routines on it. They then write the results back at each region's original index, so rows,
 * columns and values of regions that were not estimated stay NaN. The spanning tree takes only the
 * position of each edge from the float graph; every value it writes comes from the double input.
 */
#include "networkmeasures.h"

#include "lumetra/lumetra.h"

#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Regions with a finite diagonal were estimated.
std::vector<int> estimatedNodes(const Eigen::MatrixXd& m)
{
    std::vector<int> nodes;
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        if (std::isfinite(m(i, i)))
            nodes.push_back(static_cast<int>(i));
    return nodes;
}

// Row i of the result is region nodes[i]. For example, nodes {0, 2} of a 3x3 matrix give a 2x2
// result whose entry w(1,0) is m(2,0).
Eigen::MatrixXf treatedSubmatrix(const Eigen::MatrixXd& m, const std::vector<int>& nodes)
{
    const auto n = static_cast<Eigen::Index>(nodes.size());
    Eigen::MatrixXf w(n, n);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j)
            w(i, j) = static_cast<float>(m(nodes[i], nodes[j]));
    lumetra::treatment(w);
    return w;
}

} // namespace

Eigen::MatrixXd maximumSpanningTree(const Eigen::MatrixXd& matrix)
{
    Eigen::MatrixXd tree = Eigen::MatrixXd::Constant(matrix.rows(), matrix.cols(), kNaN);
    const std::vector<int> nodes = estimatedNodes(matrix);
    // With no estimated region the all-NaN matrix is returned at once, and no graph routine ever
    // sees an empty matrix.
    if (nodes.empty())
        return tree;
    const Eigen::MatrixXf w = treatedSubmatrix(matrix, nodes);
    // The tree's edges come from the single-precision graph; their values are the matrix's own.
    const Eigen::MatrixXi edges = lumetra::mst::minimum_spanning_tree(w, false, true).first;
    // Only cells where both the row and the column are estimated are overwritten. Any cell in a
    // left-out row or column keeps its NaN.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = 0; j < nodes.size(); ++j)
            tree(nodes[i], nodes[j]) = edges(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) != 0
                                           ? matrix(nodes[i], nodes[j])
                                           : 0.0;
    return tree;
}

std::vector<GraphMeasureRow> graphMeasures(const Eigen::MatrixXd& matrix, const std::vector<std::string>& names,
                                           const std::string& relmatName)
{
    // There is no early return when no region was estimated. The node measures are skipped
    // instead, so every region still gets its six rows, each holding NaN.
    const std::vector<int> nodes = estimatedNodes(matrix);
    const Eigen::MatrixXf w = treatedSubmatrix(matrix, nodes);
    using NodeMeasure = std::vector<float> (*)(const Eigen::MatrixXf&);
    const std::pair<const char*, NodeMeasure> measures[] = {
        {"clustering_coefficient", &lumetra::clustering_coeff},
        {"local_efficiency", &lumetra::local_efficiency},
        {"degree", &lumetra::degree},
        {"strength", &lumetra::strength},
        {"eigenvector_centrality", &lumetra::eigenvector_centrality},
        {"nodal_global_efficiency", &lumetra::nodal_global_efficiency},
    };
    std::vector<GraphMeasureRow> rows;
    for (const auto& [measure, compute] : measures) {
        std::vector<double> values(names.size(), kNaN);
        if (!nodes.empty()) {
            const std::vector<float> v = compute(w);
            // The loop is also bounded by v.size(), so if a measure returns fewer values, the
            // remaining nodes stay NaN.
            for (std::size_t i = 0; i < nodes.size() && i < v.size(); ++i)
                values[nodes[i]] = v[i];
        }
        // Rows are grouped by measure and then by region. With R names, that gives 6*R rows,
        // followed by the one global row.
        for (std::size_t i = 0; i < names.size(); ++i)
            rows.push_back({relmatName, names[i], measure, values[i]});
    }
    rows.push_back({relmatName, "n/a", "global_efficiency",
                    nodes.empty() ? kNaN : static_cast<double>(lumetra::global_efficiency(w))});
    return rows;
}

} // namespace engine
