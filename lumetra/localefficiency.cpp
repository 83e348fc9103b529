// Corrected weighted local efficiency.
//
// Node i needs the shortest distances between its neighbours inside the subgraph they induce, i.e.
// Floyd-Warshall over the whole graph with only N_i allowed as intermediates. Floyd-Warshall steps may
// be taken in any order, so nodes whose neighbourhoods share vertices can share the steps through
// those vertices: the nodes are split in halves recursively, and each half first applies, on a copy
// of its parent's distances, the pivots that lie in every neighbourhood of that half. For a dense graph
// this costs O(n^3 log n) instead of the O(n^4) of one subgraph computation per node; for sparse
// neighbourhoods it falls back to roughly one small computation per node. Results are exact shortest
// paths either way; only the order of float additions differs.

#include "graph.h"
#include "lumetra.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumetra {
namespace {

using detail::FloatBuffer;
using detail::kInf;
using detail::paddedStride;

struct Level
{
    FloatBuffer d;          // distances between `verts`, row-major, padded rows
    std::vector<int> verts; // graph vertices of the rows, ascending
    int stride = 0;
};

class LocalEfficiency
{
public:
    explicit LocalEfficiency(const Eigen::MatrixXf& s)
        : m_s(s)
        , m_n(static_cast<int>(s.rows()))
        , m_nb(detail::neighbours(s))
        , m_applied(static_cast<std::size_t>(m_n), 0)
        , m_count(static_cast<std::size_t>(m_n), 0)
        , m_pos(static_cast<std::size_t>(m_n), -1)
        , m_result(static_cast<std::size_t>(m_n), 0.0f)
    {}

    std::vector<float> run()
    {
        std::vector<int> nodes;
        for (int i = 0; i < m_n; ++i)
            if (m_nb[static_cast<std::size_t>(i)].size() >= 2)
                nodes.push_back(i);
        if (nodes.empty())
            return m_result;

        std::vector<char> inUnion(static_cast<std::size_t>(m_n), 0);
        for (int i : nodes)
            for (int v : m_nb[static_cast<std::size_t>(i)])
                inUnion[static_cast<std::size_t>(v)] = 1;
        int depth = 2;
        for (std::size_t t = nodes.size(); t > 1; t = (t + 1) / 2)
            ++depth;
        m_levels.resize(static_cast<std::size_t>(depth));
        Level& root = m_levels[0];
        for (int v = 0; v < m_n; ++v)
            if (inUnion[static_cast<std::size_t>(v)])
                root.verts.push_back(v);
        root.stride = paddedStride(static_cast<int>(root.verts.size()));
        detail::fillLengths(
            m_s, root.verts, [](double w) { return 1.0 / std::cbrt(w); }, root.d);
        // Every level below copies at most the root's rows: reserve once, reuse throughout.
        for (std::size_t l = 1; l < m_levels.size(); ++l)
            m_levels[l].d.reserve(root.d.size());

        solve(nodes.data(), static_cast<int>(nodes.size()), 0);
        return m_result;
    }

private:
    void solve(const int* nodes, int count, int level)
    {
        if (count == 1) {
            descend(nodes, 1, level);
            return;
        }
        const int half = count / 2;
        descend(nodes, half, level);
        descend(nodes + half, count - half, level);
    }

    // Applies the pivots common to every neighbourhood of `nodes` (on a copy of the parent's distances
    // when there is any) and goes on with these nodes.
    void descend(const int* nodes, int count, int level)
    {
        Level& parent = m_levels[static_cast<std::size_t>(level)];
        for (int a = 0; a < count; ++a)
            for (int v : m_nb[static_cast<std::size_t>(nodes[a])])
                ++m_count[static_cast<std::size_t>(v)];
        std::vector<int> keep, pivots; // graph vertices
        for (int v : parent.verts) {
            const int c = m_count[static_cast<std::size_t>(v)];
            if (c > 0)
                keep.push_back(v);
            if (c == count && !m_applied[static_cast<std::size_t>(v)])
                pivots.push_back(v);
            m_count[static_cast<std::size_t>(v)] = 0;
        }

        if (pivots.empty()) {
            if (count == 1)
                evaluate(nodes[0], parent);
            else
                solve(nodes, count, level);
            return;
        }

        Level& child = m_levels[static_cast<std::size_t>(level) + 1];
        copyRows(parent, keep, child);
        indexVerts(child);
        std::vector<int> rows, pivotRows;
        rows.reserve(keep.size());
        for (int v : keep)
            rows.push_back(m_pos[static_cast<std::size_t>(v)]);
        for (int v : pivots)
            pivotRows.push_back(m_pos[static_cast<std::size_t>(v)]);
        detail::relaxThrough(child.d.data(), child.stride, rows.data(), static_cast<int>(rows.size()), pivotRows.data(),
                             static_cast<int>(pivotRows.size()));

        for (int v : pivots)
            m_applied[static_cast<std::size_t>(v)] = 1;
        if (count == 1)
            evaluate(nodes[0], child);
        else
            solve(nodes, count, level + 1);
        for (int v : pivots)
            m_applied[static_cast<std::size_t>(v)] = 0;
    }

    // Copies the rows of `keep` into `child`. When `keep` is much smaller than the parent, the columns
    // are compacted too; otherwise the child keeps the parent's vertex set and the rows outside `keep`
    // are left stale (nothing below reads them).
    void copyRows(const Level& parent, const std::vector<int>& keep, Level& child)
    {
        indexVerts(parent);
        const bool compact = keep.size() * 4 <= parent.verts.size() * 3;
        child.verts = compact ? keep : parent.verts;
        child.stride = paddedStride(static_cast<int>(child.verts.size()));
        child.d.resize(child.verts.size() * static_cast<std::size_t>(child.stride));
        if (compact) {
            std::vector<int> cols;
            cols.reserve(keep.size());
            for (int v : keep)
                cols.push_back(m_pos[static_cast<std::size_t>(v)]);
            for (std::size_t a = 0; a < keep.size(); ++a) {
                const float* src = parent.d.data() + static_cast<std::ptrdiff_t>(cols[a]) * parent.stride;
                float* dst = child.d.data() + static_cast<std::ptrdiff_t>(a) * child.stride;
                for (std::size_t b = 0; b < cols.size(); ++b)
                    dst[b] = src[cols[b]];
                std::fill(dst + cols.size(), dst + child.stride, kInf);
            }
        } else {
            for (int v : keep) {
                const std::ptrdiff_t r = m_pos[static_cast<std::size_t>(v)];
                std::memcpy(child.d.data() + r * child.stride, parent.d.data() + r * parent.stride,
                            sizeof(float) * static_cast<std::size_t>(child.stride));
            }
        }
    }

    // Makes m_pos map the vertices of `level` to their rows.
    void indexVerts(const Level& level)
    {
        std::fill(m_pos.begin(), m_pos.end(), -1);
        for (std::size_t a = 0; a < level.verts.size(); ++a)
            m_pos[static_cast<std::size_t>(level.verts[a])] = static_cast<int>(a);
    }

    // E_i = sum_{j != h in N_i} c_j c_h / d'_jh / (k (k - 1)) with c_j = w_ij^(1/3); `level` holds d'.
    void evaluate(int i, Level& level)
    {
        indexVerts(level);
        const std::vector<int>& nb = m_nb[static_cast<std::size_t>(i)];
        m_c.assign(static_cast<std::size_t>(level.stride), 0.0f);
        for (int j : nb)
            m_c[static_cast<std::size_t>(m_pos[static_cast<std::size_t>(j)])] =
                static_cast<float>(std::cbrt(static_cast<double>(m_s(j, i))));
        // The diagonal (0) is set to +inf for the sum, which drops the j == h term, and restored after.
        float* d = level.d.data();
        double total = 0.0;
        for (int j : nb) {
            const int r = m_pos[static_cast<std::size_t>(j)];
            float* row = d + static_cast<std::ptrdiff_t>(r) * level.stride;
            const float diag = row[r];
            row[r] = kInf;
            total += static_cast<double>(m_c[static_cast<std::size_t>(r)]) *
                     detail::weightedInverseSum(row, m_c.data(), level.stride);
            row[r] = diag;
        }
        const double k = static_cast<double>(nb.size());
        m_result[static_cast<std::size_t>(i)] = static_cast<float>(total / (k * (k - 1.0)));
    }

    const Eigen::MatrixXf& m_s;
    const int m_n;
    const std::vector<std::vector<int>> m_nb;
    std::vector<char> m_applied;
    std::vector<int> m_count;
    std::vector<int> m_pos;
    std::vector<float> m_result;
    std::vector<Level> m_levels;
    detail::FloatBuffer m_c;
};

} // namespace

std::vector<float> local_efficiency(const Eigen::MatrixXf& w)
{
    if (w.rows() != w.cols())
        return {};
    const Eigen::MatrixXf s = detail::edgeWeights(w);
    return LocalEfficiency(s).run();
}

} // namespace lumetra
