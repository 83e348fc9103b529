// Spanning tree (forest) by Kruskal's algorithm over the upper triangle.

#include "graph.h"
#include "lumetra.h"

#include <algorithm>
#include <numeric>

namespace lumetra::mst {
namespace {

// One candidate edge from the upper triangle, with i < j always, carrying the weight read from
// w(i, j).
struct Edge
{
    int i;
    int j;
    float w;
};

// Union-find root lookup with path halving: each visited node is re-pointed to its grandparent
// before stepping on, so repeated lookups flatten the chains that the unions build.
int findRoot(std::vector<int>& parent, int v)
{
    while (parent[static_cast<std::size_t>(v)] != v) {
        int& p = parent[static_cast<std::size_t>(v)];
        p = parent[static_cast<std::size_t>(p)]; // path halving
        v = p;
    }
    return v;
}

} // namespace

// Only the upper triangle of w is read, so a lower-triangle entry never matters; a non-square w
// yields two empty matrices, and a disconnected graph yields a forest with fewer than n - 1 edges.
std::pair<Eigen::MatrixXi, Eigen::MatrixXf> minimum_spanning_tree(const Eigen::MatrixXf& w, bool entries_are_distances,
                                                                  bool both_triangles)
{
    if (w.rows() != w.cols())
        return {Eigen::MatrixXi(), Eigen::MatrixXf()};
    const int n = static_cast<int>(w.rows());

    // Row-major enumeration + stable sort: equal weights keep (lower row, lower column) first.
    std::vector<Edge> edges;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (detail::isEdge(w(i, j)))
                edges.push_back({i, j, w(i, j)});
    // Distances keep the cheapest edges first, giving a minimum tree; otherwise the weights are
    // similarities, so the heaviest edges come first and the tree is a maximum one.
    if (entries_are_distances)
        std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.w < b.w; });
    else
        std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.w > b.w; });

    Eigen::MatrixXi tree = Eigen::MatrixXi::Zero(n, n);
    Eigen::MatrixXf weighted = Eigen::MatrixXf::Zero(n, n);
    std::vector<int> parent(static_cast<std::size_t>(n));
    // Each vertex starts as its own component.
    std::iota(parent.begin(), parent.end(), 0);
    int taken = 0;
    for (const Edge& e : edges) {
        // With distances w(0,1)=2, w(0,2)=1 and w(1,2)=2, the order is (0,2), (0,1), (1,2); after
        // two edges taken == n - 1, so (1,2) is never examined.
        if (taken == n - 1)
            break;
        const int a = findRoot(parent, e.i);
        const int b = findRoot(parent, e.j);
        // Both ends are already connected, so this edge would close a cycle.
        if (a == b)
            continue;
        // Union by root: b's component hangs under a without rank or size balancing.
        parent[static_cast<std::size_t>(b)] = a;
        ++taken;
        // Marks are written at (i, j) with i < j, so the result is upper-triangular unless
        // both_triangles mirrors it.
        tree(e.i, e.j) = 1;
        weighted(e.i, e.j) = e.w;
        if (both_triangles) {
            tree(e.j, e.i) = 1;
            weighted(e.j, e.i) = e.w;
        }
    }
    return {tree, weighted};
}

} // namespace lumetra::mst
