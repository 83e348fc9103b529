/*
 * Runs the network-based statistic. The observed t of each edge is thresholded, the suprathreshold
 * edges are joined into connected components by a union-find that counts edges, and each
 * component's p-value counts the label permutations whose largest component is at least as large.
 * The permutation pass does not form t for every edge. It keeps centred per-edge sums stored
 * column per subject, screens each block of edges for a batch of permutations with array
 * arithmetic, and runs the exact test only on edges that pass the screen or whose sums cancel.
 */
#include "nbs.h"

#include "edgeindex.h"
#include "parallelfor.h"
#include "permutationstream.h"
#include "twosample.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

namespace groupstats {
namespace {

// Union-find over the nodes, counting edges per component.
class Components
{
public:
    // The constructor leaves every parent at 0, so reset must run before the first addEdge.
    explicit Components(int nodes)
        : m_parent(static_cast<std::size_t>(nodes))
        , m_edges(static_cast<std::size_t>(nodes), 0)
    {}

    // Makes every node its own root with no edges, so one instance can be reused for each
    // permutation.
    void reset()
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
        std::fill(m_edges.begin(), m_edges.end(), 0);
    }

    // Path halving: each visited node is re-pointed to its grandparent, which shortens long chains
    // for later finds.
    int find(int x)
    {
        while (m_parent[x] != x) {
            m_parent[x] = m_parent[m_parent[x]];
            x = m_parent[x];
        }
        return x;
    }

    // Hangs b's root under a's root and adds the edge to the merged count. An edge inside one
    // component, which closes a cycle, still counts, so a component's size is its number of edges
    // and not its nodes minus one.
    void addEdge(int a, int b)
    {
        const int ra = find(a);
        const int rb = find(b);
        if (ra != rb) {
            m_parent[rb] = ra;
            m_edges[ra] += m_edges[rb];
        }
        ++m_edges[ra];
    }

    int edgesOfRoot(int root) const { return m_edges[root]; }

    // Scans every entry, not only the roots. A root that was merged away keeps the count it had at
    // the merge, and the surviving root's count is always at least that, so the maximum is the
    // largest component's edge count. With no edges it is 0.
    int largest() const { return m_edges.empty() ? 0 : *std::max_element(m_edges.begin(), m_edges.end()); }

private:
    std::vector<int> m_parent;
    std::vector<int> m_edges; // valid at roots
};

} // namespace

NbsResult networkBasedStatistic(const Eigen::Ref<const Eigen::MatrixXd>& edgeValues, int nodes,
                                const std::vector<int>& groupA, const std::vector<int>& groupB,
                                const NbsSettings& settings)
{
    // edgeCount is 0 for 0 or 1 node, so such networks need zero edge columns.
    if (nodes < 0 || edgeValues.cols() != edgeCount(nodes))
        throw std::invalid_argument("edge values do not match the number of nodes");
    if (settings.permutations < 0)
        throw std::invalid_argument("negative number of permutations");
    checkGroups(edgeValues.rows(), groupA, groupB);
    const auto pairs = edgeNodes(nodes);
    const Eigen::Index edges = edgeValues.cols();

    NbsResult result;
    result.t = twoSampleT(edgeValues, groupA, groupB).t;

    // Observed components.
    Components observed(nodes);
    observed.reset();
    for (Eigen::Index e = 0; e < edges; ++e)
        if (suprathreshold(result.t(e), settings.threshold, settings.tail))
            observed.addEdge(pairs[e].first, pairs[e].second);
    // Keyed by union-find root and filled only after all edges are added, so each find returns a
    // final root. Edges are visited in ascending order, so each component's edge list comes out
    // ascending, and the tie-break below relies on its front().
    std::map<int, NbsComponent> byRoot;
    for (Eigen::Index e = 0; e < edges; ++e)
        if (suprathreshold(result.t(e), settings.threshold, settings.tail)) {
            NbsComponent& c = byRoot[observed.find(pairs[e].first)];
            c.edges.push_back(static_cast<int>(e));
            // Each node is pushed once per incident edge, and the duplicates are removed after
            // sorting.
            c.nodes.push_back(pairs[e].first);
            c.nodes.push_back(pairs[e].second);
        }
    for (auto& [root, c] : byRoot) {
        std::sort(c.nodes.begin(), c.nodes.end());
        c.nodes.erase(std::unique(c.nodes.begin(), c.nodes.end()), c.nodes.end());
        c.size = static_cast<int>(c.edges.size());
        result.components.push_back(std::move(c));
    }
    // Equal sizes are ordered by lowest edge index, so the order does not depend on the map's root
    // keys. Every component holds at least one edge, so front() exists.
    std::sort(result.components.begin(), result.components.end(), [](const NbsComponent& a, const NbsComponent& b) {
        return a.size != b.size ? a.size > b.size : a.edges.front() < b.edges.front();
    });
    // Edges outside every component keep -1.
    result.componentOfEdge.assign(static_cast<std::size_t>(edges), -1);
    for (std::size_t c = 0; c < result.components.size(); ++c)
        for (int e : result.components[c].edges)
            result.componentOfEdge[static_cast<std::size_t>(e)] = static_cast<int>(c);

    // Null distribution. Only the sums of one group change between relabellings: with the pooled rows
    // centred per edge, the within-group sum of squares is the (fixed) total minus the two groups'
    // s^2/n terms, and the comparison with the threshold needs no square root. Each permutation adds up
    // the rows of the smaller group. Permutations run in batches over blocks of edges, so a block of the
    // data is read from cache by the whole batch.
    std::vector<int> rows(groupA);
    // Pools group A first, then group B. A permutation only needs the pooled set of subjects and
    // the size of the group it draws.
    rows.insert(rows.end(), groupB.begin(), groupB.end());
    const int n = static_cast<int>(rows.size());
    Eigen::MatrixXd y(edges, n); // column per subject: contiguous
    for (int s = 0; s < n; ++s)
        y.col(s) = edgeValues.row(rows[static_cast<std::size_t>(s)]).transpose();
    // Centring each edge on its pooled mean leaves t unchanged, makes total close to 0 and keeps
    // the sums small, which limits cancellation in the within-group formula.
    const Eigen::VectorXd centre = y.rowwise().mean();
    y.colwise() -= centre;
    // These stay fixed across permutations. Because sa + sb = total, only the drawn group's sum
    // has to be accumulated.
    const Eigen::VectorXd total = y.rowwise().sum();
    const Eigen::VectorXd totalSquares = y.cwiseAbs2().rowwise().sum();

    const int nA = static_cast<int>(groupA.size());
    const int nB = n - nA;
    // Summing the smaller group takes fewer column additions: for nA = 3 and nB = 5 it adds 3
    // columns instead of 5.
    const bool drawA = nA <= nB; // which group a permutation draws and adds up
    const int drawn = drawA ? nA : nB;
    const double dA = nA;
    const double dB = nB;
    const double df = n - 2.0;
    // Follows from t = diff / sqrt(within / df * (1/nA + 1/nB)). For nA = 3 and nB = 5, df = 6 and
    // k = (1/3 + 1/5) / 6 ≈ 0.0889.
    const double k = (1.0 / dA + 1.0 / dB) / df; // t^2 = diff^2 / (within * k)
    const double threshold = settings.threshold;
    const double threshold2 = threshold * threshold;
    const Tail tail = settings.tail;

    // t of edge e recomputed in two passes, for sums that cancel to (almost) nothing.
    auto exactT = [&](Eigen::Index e, const std::vector<char>& inDrawn) {
        double sum[2] = {0.0, 0.0};
        int count[2] = {0, 0};
        for (int s = 0; s < n; ++s) {
            // A subject belongs to group A when its flag equals drawA: if A is the drawn group,
            // the drawn subjects are A; otherwise the undrawn ones are.
            const int g = inDrawn[static_cast<std::size_t>(s)] == drawA ? 0 : 1; // 0: group A
            sum[g] += y(e, s);
            ++count[g];
        }
        const double mu[2] = {sum[0] / count[0], sum[1] / count[1]};
        double within = 0.0;
        for (int s = 0; s < n; ++s) {
            const int g = inDrawn[static_cast<std::size_t>(s)] == drawA ? 0 : 1;
            within += (y(e, s) - mu[g]) * (y(e, s) - mu[g]);
        }
        const double denominator = std::sqrt(within * k);
        // Zero within-group spread gives t = 0, so such an edge never passes a threshold of 0 or
        // more.
        return denominator > 0.0 ? (mu[0] - mu[1]) / denominator : 0.0;
    };
    // Decides one edge from the drawn group's sum alone. inDrawn is passed through only for the
    // exact fallback.
    auto exceeds = [&](Eigen::Index e, double drawnSum, const std::vector<char>& inDrawn) {
        const double sa = drawA ? drawnSum : total(e) - drawnSum;
        const double sb = total(e) - sa;
        const double muA = sa / dA;
        const double muB = sb / dB;
        const double diff = muA - muB;
        // sa * muA equals sa^2 / nA, so within is the pooled sum of squares minus each group's
        // s^2/n term.
        const double within = totalSquares(e) - sa * muA - sb * muB;
        // When within is at most 1e-10 of totalSquares, the subtraction may have lost its
        // significant digits, so t is recomputed from the data.
        if (within <= 1e-10 * totalSquares(e))
            return suprathreshold(exactT(e, inDrawn), threshold, tail);
        // A negative threshold would lose its sign if squared, so t is formed in full.
        if (threshold < 0.0)
            return suprathreshold(diff / std::sqrt(within * k), threshold, tail);
        // Comparing squares avoids the square root, and the sign of diff then decides the tail.
        const bool large = diff * diff > threshold2 * within * k;
        switch (tail) {
        case Tail::Right: return large && diff > 0.0;
        case Tail::Left: return large && diff < 0.0;
        case Tail::Both: return large;
        }
        return false;
    };

    const double invA = 1.0 / dA;
    const double invB = 1.0 / dB;
    // score > 0 proves |t| > T only when T >= 0, so with a negative threshold every edge goes to
    // exceeds.
    const bool screenAll = threshold < 0.0; // the screen assumes T >= 0

    constexpr int batch = 16;
    constexpr Eigen::Index block = 256; // edges per pass: block x subjects doubles stay in cache
    result.nullMaxSize.assign(static_cast<std::size_t>(settings.permutations), 0);
    // Each worker has its own buffers and union-find. It writes only nullMaxSize[first + j] inside
    // its own range, so no two workers write the same element.
    parallelFor(settings.permutations, settings.threads, [&](int begin, int end) {
        std::vector<std::vector<int>> chosen(batch, std::vector<int>(static_cast<std::size_t>(n)));
        std::vector<std::vector<char>> inDrawn(batch, std::vector<char>(static_cast<std::size_t>(n)));
        std::vector<std::vector<int>> supra(batch);
        Eigen::VectorXd sum(block);
        Eigen::ArrayXd bufferA(block), bufferB(block), bufferW(block), bufferS(block);
        Components components(nodes);
        for (int first = begin; first < end; first += batch) {
            // The last batch of a range can hold fewer than 16 permutations.
            const int m = std::min(batch, end - first);
            for (int j = 0; j < m; ++j) {
                std::vector<int>& order = chosen[static_cast<std::size_t>(j)];
                std::iota(order.begin(), order.end(), 0);
                // Seeded by the global permutation index rather than the worker's position, so a
                // permutation draws the same labels for any thread count.
                PermutationStream stream(settings.seed, nbsPurpose, static_cast<std::uint64_t>(first + j));
                // The first drawn entries of order become the drawn group. flags marks those
                // subjects for exactT, and supra is emptied of the previous batch's edges.
                stream.chooseFront(order, drawn);
                std::vector<char>& flags = inDrawn[static_cast<std::size_t>(j)];
                std::fill(flags.begin(), flags.end(), 0);
                for (int i = 0; i < drawn; ++i)
                    flags[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = 1;
                supra[static_cast<std::size_t>(j)].clear();
            }
            for (Eigen::Index e0 = 0; e0 < edges; e0 += block) {
                const Eigen::Index len = std::min(block, edges - e0);
                for (int j = 0; j < m; ++j) {
                    const std::vector<int>& order = chosen[static_cast<std::size_t>(j)];
                    auto acc = sum.head(len);
                    acc.setZero();
                    for (int i = 0; i < drawn; ++i)
                        acc.noalias() += y.col(order[static_cast<std::size_t>(i)]).segment(e0, len);
                    // A vectorised screen over the block: |t| > T exactly when diff^2 > T^2 k within (for
                    // T >= 0 and within > 0). Only edges that pass it, or whose sums cancel, take the exact
                    // per-edge test; under the null these are a few percent.
                    const auto tot = total.segment(e0, len).array();
                    const auto squares = totalSquares.segment(e0, len).array();
                    auto sa = bufferA.head(len);
                    // sa is group A's sum whichever group was drawn.
                    if (drawA)
                        sa = acc.array();
                    else
                        sa = tot - acc.array();
                    auto sb = bufferB.head(len);
                    sb = tot - sa;
                    auto within = bufferW.head(len);
                    // The same within and diff as in exceeds, computed for the whole block at
                    // once; score > 0 means diff^2 > T^2 k within.
                    within = squares - sa.square() * invA - sb.square() * invB;
                    auto score = bufferS.head(len);
                    // A non-finite value on an edge makes its score and within NaN. Both screen
                    // comparisons then fail, and if screenAll sends the edge to exceeds anyway,
                    // the NaN t fails there too.
                    score = (sa * invA - sb * invB).square() - threshold2 * k * within;
                    for (Eigen::Index i = 0; i < len; ++i)
                        if (screenAll || score(i) > 0.0 || within(i) <= 1e-10 * squares(i))
                            if (exceeds(e0 + i, acc(i), inDrawn[static_cast<std::size_t>(j)]))
                                supra[static_cast<std::size_t>(j)].push_back(static_cast<int>(e0 + i));
                }
            }
            // supra holds each permutation's edges in ascending order. Only the edge count of the
            // largest component is kept.
            for (int j = 0; j < m; ++j) {
                components.reset();
                for (int e : supra[static_cast<std::size_t>(j)])
                    components.addEdge(pairs[static_cast<std::size_t>(e)].first,
                                       pairs[static_cast<std::size_t>(e)].second);
                result.nullMaxSize[static_cast<std::size_t>(first + j)] = components.largest();
            }
        }
    });

    for (NbsComponent& c : result.components) {
        c.exceedances = static_cast<int>(std::count_if(result.nullMaxSize.begin(), result.nullMaxSize.end(),
                                                       [&](int size) { return size >= c.size; }));
        // The added 1 counts the observed labelling, so p is never 0. Example: 5000 permutations
        // with 24 exceedances give p = 25 / 5001 ≈ 0.005. With no permutations every p is 1.
        c.p = (1.0 + c.exceedances) / (1.0 + settings.permutations);
    }
    return result;
}

} // namespace groupstats
