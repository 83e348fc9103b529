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

constexpr std::uint64_t nbsStream = 0x4e4253; // separates these draws from other tests on the same seed

// Union-find over the nodes, counting edges per component.
class Components
{
public:
    explicit Components(int nodes)
        : m_parent(static_cast<std::size_t>(nodes))
        , m_edges(static_cast<std::size_t>(nodes), 0)
    {}

    void reset()
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
        std::fill(m_edges.begin(), m_edges.end(), 0);
    }

    int find(int x)
    {
        while (m_parent[x] != x) {
            m_parent[x] = m_parent[m_parent[x]];
            x = m_parent[x];
        }
        return x;
    }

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
    std::map<int, NbsComponent> byRoot;
    for (Eigen::Index e = 0; e < edges; ++e)
        if (suprathreshold(result.t(e), settings.threshold, settings.tail)) {
            NbsComponent& c = byRoot[observed.find(pairs[e].first)];
            c.edges.push_back(static_cast<int>(e));
            c.nodes.push_back(pairs[e].first);
            c.nodes.push_back(pairs[e].second);
        }
    for (auto& [root, c] : byRoot) {
        std::sort(c.nodes.begin(), c.nodes.end());
        c.nodes.erase(std::unique(c.nodes.begin(), c.nodes.end()), c.nodes.end());
        c.size = static_cast<int>(c.edges.size());
        result.components.push_back(std::move(c));
    }
    std::sort(result.components.begin(), result.components.end(), [](const NbsComponent& a, const NbsComponent& b) {
        return a.size != b.size ? a.size > b.size : a.edges.front() < b.edges.front();
    });
    result.componentOfEdge.assign(static_cast<std::size_t>(edges), -1);
    for (std::size_t c = 0; c < result.components.size(); ++c)
        for (int e : result.components[c].edges)
            result.componentOfEdge[static_cast<std::size_t>(e)] = static_cast<int>(c);

    // Null distribution. The pooled rows are centred per edge, so the one-pass sums of squares below
    // lose no precision; each permutation then sums only the rows of its smaller group and takes the
    // other group's sums as the rest.
    std::vector<int> rows(groupA);
    rows.insert(rows.end(), groupB.begin(), groupB.end());
    const int n = static_cast<int>(rows.size());
    Eigen::MatrixXd y(edges, n); // column per subject: contiguous
    for (int s = 0; s < n; ++s)
        y.col(s) = edgeValues.row(rows[static_cast<std::size_t>(s)]).transpose();
    const Eigen::VectorXd centre = y.rowwise().mean();
    y.colwise() -= centre;
    const Eigen::MatrixXd y2 = y.cwiseAbs2();
    const Eigen::VectorXd total = y.rowwise().sum();
    const Eigen::VectorXd totalSquares = y2.rowwise().sum();

    const int nA = static_cast<int>(groupA.size());
    const int nB = n - nA;
    const bool sumA = nA <= nB; // which group's rows a permutation adds up
    const int drawn = sumA ? nA : nB;
    const double dA = nA;
    const double dB = nB;
    const double df = n - 2.0;
    const double scale = std::sqrt(1.0 / dA + 1.0 / dB);

    result.nullMaxSize.assign(static_cast<std::size_t>(settings.permutations), 0);
    parallelFor(settings.permutations, settings.threads, [&](int begin, int end) {
        Eigen::VectorXd s(edges);
        Eigen::VectorXd q(edges);
        std::vector<int> order(static_cast<std::size_t>(n));
        Components components(nodes);
        for (int k = begin; k < end; ++k) {
            std::iota(order.begin(), order.end(), 0);
            PermutationStream stream(settings.seed, nbsStream, static_cast<std::uint64_t>(k));
            stream.chooseFront(order, drawn);
            s.setZero();
            q.setZero();
            for (int i = 0; i < drawn; ++i) {
                s.noalias() += y.col(order[static_cast<std::size_t>(i)]);
                q.noalias() += y2.col(order[static_cast<std::size_t>(i)]);
            }
            components.reset();
            for (Eigen::Index e = 0; e < edges; ++e) {
                const double sa = sumA ? s(e) : total(e) - s(e);
                const double qa = sumA ? q(e) : totalSquares(e) - q(e);
                const double sb = total(e) - sa;
                const double qb = totalSquares(e) - qa;
                const double muA = sa / dA;
                const double muB = sb / dB;
                const double within = std::max(0.0, qa - sa * muA) + std::max(0.0, qb - sb * muB);
                const double denominator = std::sqrt(within / df) * scale;
                const double t = denominator > 0.0 ? (muA - muB) / denominator : 0.0;
                if (suprathreshold(t, settings.threshold, settings.tail))
                    components.addEdge(pairs[e].first, pairs[e].second);
            }
            result.nullMaxSize[static_cast<std::size_t>(k)] = components.largest();
        }
    });

    for (NbsComponent& c : result.components) {
        c.exceedances = static_cast<int>(std::count_if(result.nullMaxSize.begin(), result.nullMaxSize.end(),
                                                       [&](int size) { return size >= c.size; }));
        c.p = (1.0 + c.exceedances) / (1.0 + settings.permutations);
    }
    return result;
}

} // namespace groupstats
