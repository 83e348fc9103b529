// Graph measures against hand-derived values, values of the independent numpy reference
// (tests/lumetra/reference.py, copied here as rows), plain-loop references on seeded random graphs,
// and degenerate inputs.

#include "lumetra/lumetra.h"

#include <Eigen/Eigenvalues>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

// Lets QTest data columns carry Eigen matrices and float vectors.
Q_DECLARE_METATYPE(Eigen::MatrixXf)
Q_DECLARE_METATYPE(std::vector<float>)
using EdgeList = QVector<QPair<int, int>>;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Values are stored in data rows as int and cast back in nodeMeasures.
enum class Measure { Degree, Strength, Clustering, LocalEfficiency, NodalGlobal, Eigenvector };

// Sends one measure to its library call, so a single data-driven test and the loops over
// kAllMeasures can run every node measure on the same input.
std::vector<float> compute(Measure m, const Eigen::MatrixXf& w)
{
    switch (m) {
    case Measure::Degree: return lumetra::degree(w);
    case Measure::Strength: return lumetra::strength(w);
    case Measure::Clustering: return lumetra::clustering_coeff(w);
    case Measure::LocalEfficiency: return lumetra::local_efficiency(w);
    case Measure::NodalGlobal: return lumetra::nodal_global_efficiency(w);
    case Measure::Eigenvector: return lumetra::eigenvector_centrality(w);
    }
    return {};
}

const char* measureName(Measure m)
{
    switch (m) {
    case Measure::Degree: return "degree";
    case Measure::Strength: return "strength";
    case Measure::Clustering: return "clustering";
    case Measure::LocalEfficiency: return "local_efficiency";
    case Measure::NodalGlobal: return "nodal_global";
    case Measure::Eigenvector: return "eigenvector";
    }
    return "";
}

// Every node measure, for tests that must hold for each of them on one input.
const Measure kAllMeasures[] = {Measure::Degree,          Measure::Strength,    Measure::Clustering,
                                Measure::LocalEfficiency, Measure::NodalGlobal, Measure::Eigenvector};

// Symmetric matrix with zero diagonal from a list of (i, j, w).
Eigen::MatrixXf graph(int n, std::initializer_list<std::tuple<int, int, float>> edges)
{
    // A later tuple for the same pair overwrites an earlier one, in both triangles.
    Eigen::MatrixXf w = Eigen::MatrixXf::Zero(n, n);
    for (const auto& [i, j, v] : edges) {
        w(i, j) = v;
        w(j, i) = v;
    }
    return w;
}

// Fills an n by n matrix row by row from the list; the list must hold at least n * n values
// because the count is not checked.
Eigen::MatrixXf rowMajor(int n, std::initializer_list<float> values)
{
    Eigen::MatrixXf w(n, n);
    auto it = values.begin();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            w(i, j) = *it++;
    return w;
}

// w01 = 0.8, w02 = 0.5, w03 = 0.2, w12 = 0.4, w23 = 0.9
Eigen::MatrixXf workedExample()
{
    return graph(4, {{0, 1, 0.8f}, {0, 2, 0.5f}, {0, 3, 0.2f}, {1, 2, 0.4f}, {2, 3, 0.9f}});
}

// A weighted 5-cycle with chords that are longer than the way round, and a pendant node 5.
Eigen::MatrixXf chordedCycle()
{
    return graph(6, {{0, 1, 0.9f},
                     {1, 2, 0.7f},
                     {2, 3, 0.8f},
                     {3, 4, 0.6f},
                     {0, 4, 0.95f},
                     {0, 2, 0.05f},
                     {1, 3, 0.1f},
                     {0, 3, 0.3f},
                     {4, 5, 0.5f}});
}

// A symmetric 7-node weight matrix with a zero diagonal, written out row by row and shared by the
// fixture and spanning-tree tests.
Eigen::MatrixXf seededSeven()
{
    return rowMajor(7, {0, 0.902353111, 0.786901406,  0,           0.335157971, 0.879875773, 0.0550020393, 0.902353111,
                        0, 0.494538205, 0.337880805,  0.314504331, 0,           0.472822491, 0.786901406,  0.494538205,
                        0, 0.803028823, 0.641070268,  0.98951214,  0,           0,           0.337880805,  0.803028823,
                        0, 0.539144379, 0.492895724,  0.921309385, 0.335157971, 0.314504331, 0.641070268,  0.539144379,
                        0, 0,           0.707430515,  0.879875773, 0,           0.98951214,  0.492895724,  0,
                        0, 0.886315546, 0.0550020393, 0.472822491, 0,           0.921309385, 0.707430515,  0.886315546,
                        0});
}

// The tolerance is relative plus an absolute 1e-6, so an expected 0 still passes when the result
// is off by at most 1e-6. For an expected 0.5 with rel 1e-4, differences up to 5.1e-5 pass. A NaN
// on either side always fails.
bool close(double actual, double expected, double rel = 1e-4)
{
    return std::abs(actual - expected) <= rel * std::abs(expected) + 1e-6;
}

// Returns an empty string when the vectors match and otherwise describes only the first mismatch,
// for use as the QVERIFY2 message.
QString compareVectors(const std::vector<float>& actual, const std::vector<float>& expected, double rel = 1e-4)
{
    if (actual.size() != expected.size())
        return QString("size %1, expected %2").arg(actual.size()).arg(expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!close(actual[i], expected[i], rel))
            return QString("node %1: %2, expected %3")
                .arg(i)
                .arg(double(actual[i]), 0, 'g', 9)
                .arg(double(expected[i]));
    return {};
}

// ---- plain-loop references in double precision, written independently of the library ----
namespace ref {

// Reads only the strict upper triangle and mirrors it, keeping entries that are finite and
// positive. The diagonal and the lower triangle are therefore ignored, and NaN, infinite, zero or
// negative weights become absent edges, which is the rule the library is tested against.
Eigen::MatrixXd edges(const Eigen::MatrixXf& w)
{
    const int n = int(w.rows());
    Eigen::MatrixXd s = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (std::isfinite(w(i, j)) && w(i, j) > 0)
                s(i, j) = s(j, i) = w(i, j);
    return s;
}

// Floyd–Warshall over all intermediate nodes k. It expects 0 on the diagonal and infinity for
// missing edges; unreachable pairs stay infinite.
Eigen::MatrixXd shortestPaths(const Eigen::MatrixXd& len)
{
    Eigen::MatrixXd d = len;
    const int n = int(d.rows());
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                d(i, j) = std::min(d(i, j), d(i, k) + d(k, j));
    return d;
}

// Turns weights into lengths: 0 on the diagonal, infinity where there is no edge, f(weight)
// elsewhere.
Eigen::MatrixXd lengths(const Eigen::MatrixXd& s, const std::function<double(double)>& f)
{
    Eigen::MatrixXd l = Eigen::MatrixXd::Constant(s.rows(), s.cols(), double(kInf));
    for (int i = 0; i < s.rows(); ++i)
        for (int j = 0; j < s.cols(); ++j)
            if (i == j)
                l(i, j) = 0;
            else if (s(i, j) > 0)
                l(i, j) = f(s(i, j));
    return l;
}

// For each node i, takes the subgraph of its neighbours with lengths w^(-1/3) and sums cbrt(w_ia *
// w_ib) / d_ab over ordered neighbour pairs, divided by k(k - 1). Nodes with fewer than two
// neighbours keep 0. In the 1, 8, 27 triangle, node 0 gives cbrt(1 * 8) / 27^(-1/3) = 2 * 3 = 6
// for each of the two ordered pairs, and 12 / 2 = 6.
std::vector<float> localEfficiency(const Eigen::MatrixXf& w)
{
    const Eigen::MatrixXd s = edges(w);
    const int n = int(s.rows());
    std::vector<float> out(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        std::vector<int> nb;
        for (int j = 0; j < n; ++j)
            if (s(i, j) > 0)
                nb.push_back(j);
        const int k = int(nb.size());
        if (k < 2)
            continue;
        Eigen::MatrixXd sub(k, k);
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b)
                sub(a, b) = s(nb[a], nb[b]);
        // Paths run only inside the neighbour subgraph; node i itself is not available as a way
        // round.
        const Eigen::MatrixXd d = shortestPaths(lengths(sub, [](double v) { return std::pow(v, -1.0 / 3.0); }));
        double t = 0;
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b)
                if (a != b && std::isfinite(d(a, b)))
                    t += std::cbrt(s(i, nb[a]) * s(i, nb[b])) / d(a, b);
        out[i] = float(t / (k * (k - 1.0)));
    }
    return out;
}

// Lengths are 1 / weight. Each node sums 1 / d over the other reachable nodes and divides by n -
// 1. The n > 1 condition leaves a single node at 0 instead of dividing by zero.
std::vector<float> nodalGlobalEfficiency(const Eigen::MatrixXf& w)
{
    const Eigen::MatrixXd s = edges(w);
    const int n = int(s.rows());
    const Eigen::MatrixXd d = shortestPaths(lengths(s, [](double v) { return 1.0 / v; }));
    std::vector<float> out(n, 0.0f);
    for (int i = 0; i < n && n > 1; ++i) {
        double t = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && std::isfinite(d(i, j)))
                t += 1.0 / d(i, j);
        out[i] = float(t / (n - 1));
    }
    return out;
}

// Counts connected components with an iterative depth-first search; each isolated node counts as
// one.
int components(const Eigen::MatrixXf& w)
{
    const Eigen::MatrixXd s = edges(w);
    const int n = int(s.rows());
    std::vector<int> seen(n, 0);
    int count = 0;
    for (int start = 0; start < n; ++start) {
        if (seen[start])
            continue;
        ++count;
        std::vector<int> stack{start};
        seen[start] = 1;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int u = 0; u < n; ++u)
                if (s(v, u) > 0 && !seen[u]) {
                    seen[u] = 1;
                    stack.push_back(u);
                }
        }
    }
    return count;
}

// Largest total weight of an acyclic edge set of `size` edges, by enumerating every subset.
double bestForestWeight(const Eigen::MatrixXf& w, int size)
{
    // Enumerating every subset needs fewer than 32 edges to fit the mask; with at most 6 nodes
    // there are at most 15.
    const Eigen::MatrixXd s = edges(w);
    const int n = int(s.rows());
    std::vector<std::pair<int, int>> e;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (s(i, j) > 0)
                e.push_back({i, j});
    // Stays -1 if no subset of the requested size is acyclic; size 0 gives 0 from the empty mask.
    double best = -1;
    const int m = int(e.size());
    for (unsigned mask = 0; mask < (1u << m); ++mask) {
        if (__builtin_popcount(mask) != size)
            continue;
        std::vector<int> parent(n);
        for (int v = 0; v < n; ++v)
            parent[v] = v;
        // Plain union-find lookup; std::function is needed because the lambda calls itself.
        std::function<int(int)> root = [&](int v) { return parent[v] == v ? v : root(parent[v]); };
        bool acyclic = true;
        double total = 0;
        for (int b = 0; b < m && acyclic; ++b) {
            if (!(mask & (1u << b)))
                continue;
            const int a = root(e[b].first), c = root(e[b].second);
            // An edge whose ends already share a root would close a cycle, which stops the scan
            // and rejects the subset.
            acyclic = a != c;
            parent[c] = a;
            total += s(e[b].first, e[b].second);
        }
        if (acyclic)
            best = std::max(best, total);
    }
    return best;
}

} // namespace ref

// Symmetric random matrix: each pair is an edge with probability `density`, weight in (0.01, 1].
Eigen::MatrixXf randomGraph(int n, double density, unsigned seed)
{
    // The weight is drawn only for present pairs, so the random stream, and so the whole graph,
    // depends on both seed and density.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> weight(0.01f, 1.0f);
    std::bernoulli_distribution present(density);
    Eigen::MatrixXf w = Eigen::MatrixXf::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (present(gen))
                w(i, j) = w(j, i) = weight(gen);
    return w;
}

} // namespace

// Checks the graph measures, spanning trees, spectral distance, symmetrising treatment and CSV
// output of the lumetra library.
class TstLumetra : public QObject
{
    Q_OBJECT

private slots:
    void nodeMeasures_data();
    void nodeMeasures();
    void globalEfficiency_data();
    void globalEfficiency();
    void absentEdgesAndIgnoredEntries_data();
    void absentEdgesAndIgnoredEntries();
    void degenerateInputs();
    void randomGraphsAgainstPlainLoops_data();
    void randomGraphsAgainstPlainLoops();
    void spanningTreeFixtures_data();
    void spanningTreeFixtures();
    void spanningTreeFlags();
    void spanningTreeProperties();
    void spectralDistance();
    void treatment();
    void csv();
};

void TstLumetra::nodeMeasures_data()
{
    QTest::addColumn<Eigen::MatrixXf>("w");
    QTest::addColumn<int>("measure");
    QTest::addColumn<std::vector<float>>("expected");
    // Row names read "graph/measure"; the measure travels as its int value.
    auto row = [](const char* graphName, const Eigen::MatrixXf& w, Measure m, std::vector<float> expected) {
        QTest::newRow(qPrintable(QString("%1/%2").arg(graphName, measureName(m)))) << w << int(m) << expected;
    };

    // Triangle with weights 1, 8, 27 (cube roots 1, 2, 3). Every node's clustering and local efficiency
    // is (1 * 8 * 27)^(1/3) = 6: the only path between the two neighbours is their own edge.
    // Shortest paths: d01 = 1/8 + 1/27 = 35/216 (the way round beats the direct 1), d02 = 1/8, d12 = 1/27,
    // so E0 = (216/35 + 8) / 2, E1 = (216/35 + 27) / 2, E2 = (8 + 27) / 2.
    const Eigen::MatrixXf triangle = graph(3, {{0, 1, 1.f}, {0, 2, 8.f}, {1, 2, 27.f}});
    row("triangle", triangle, Measure::Degree, {2, 2, 2});
    // Strength sums each node's weights: 1 + 8 = 9, 1 + 27 = 28, 8 + 27 = 35.
    row("triangle", triangle, Measure::Strength, {9, 28, 35});
    row("triangle", triangle, Measure::Clustering, {6, 6, 6});
    row("triangle", triangle, Measure::LocalEfficiency, {6, 6, 6});
    // Over a common denominator 70: 216/35 + 8 = 496/35, halved to 496/70; likewise 1161/70; and
    // 35/2 = 17.5.
    row("triangle", triangle, Measure::NodalGlobal, {496.f / 70, 1161.f / 70, 17.5f});
    row("unit triangle", graph(3, {{0, 1, 1.f}, {0, 2, 1.f}, {1, 2, 1.f}}), Measure::Eigenvector,
        {0.57735027f, 0.57735027f, 0.57735027f});

    // Path 0-1-2-3 with weights 2, 0.5, 4: lengths 0.5, 2, 0.25; no triangles.
    // E0 = (2 + 1/2.5 + 1/2.75) / 3, E1 = (2 + 1/2 + 1/2.25) / 3, E2 = (1/2.5 + 1/2 + 4) / 3, E3 = (1/2.75 + 1/2.25 +
    // 4) / 3
    const Eigen::MatrixXf path = graph(4, {{0, 1, 2.f}, {1, 2, 0.5f}, {2, 3, 4.f}});
    row("path", path, Measure::Degree, {1, 2, 2, 1});
    // Strength of the path: 2, 2 + 0.5, 0.5 + 4, and 4.
    row("path", path, Measure::Strength, {2, 2.5f, 4.5f, 4});
    row("path", path, Measure::Clustering, {0, 0, 0, 0});
    row("path", path, Measure::LocalEfficiency, {0, 0, 0, 0});
    // Here 0.4 is 1/2.5 and 4.9 / 3 is (0.4 + 0.5 + 4) / 3.
    row("path", path, Measure::NodalGlobal,
        {float((2 + 0.4 + 1 / 2.75) / 3), float((2.5 + 1 / 2.25) / 3), 4.9f / 3, float((1 / 2.75 + 1 / 2.25 + 4) / 3)});
    // Unit path P4: the leading eigenvector is (sin 36deg, sin 72deg, sin 72deg, sin 36deg) normalised.
    row("unit path", graph(4, {{0, 1, 1.f}, {1, 2, 1.f}, {2, 3, 1.f}}), Measure::Eigenvector,
        {0.37174803f, 0.60150096f, 0.60150096f, 0.37174803f});

    // Star with centre 0 and unit edges: leaves reach each other in 2; eigenvector (sqrt 3, 1, 1, 1) / sqrt 6.
    const Eigen::MatrixXf star = graph(4, {{0, 1, 1.f}, {0, 2, 1.f}, {0, 3, 1.f}});
    row("star", star, Measure::Degree, {3, 1, 1, 1});
    row("star", star, Measure::Clustering, {0, 0, 0, 0});
    row("star", star, Measure::LocalEfficiency, {0, 0, 0, 0});
    // The centre reaches all three leaves at distance 1, giving 3 / 3; a leaf sees 1 + 1/2 + 1/2 =
    // 2, divided by 3.
    row("star", star, Measure::NodalGlobal, {1, 2.f / 3, 2.f / 3, 2.f / 3});
    row("star", star, Measure::Eigenvector, {0.70710678f, 0.40824829f, 0.40824829f, 0.40824829f});

    // Unit triangle {0,1,2} and a unit edge 3-4: nothing crosses, so 1/d = 0 across components; the
    // triangle's eigenvalue 2 beats the edge's 1, so the edge nodes get centrality 0.
    const Eigen::MatrixXf twoParts = graph(5, {{0, 1, 1.f}, {0, 2, 1.f}, {1, 2, 1.f}, {3, 4, 1.f}});
    row("two components", twoParts, Measure::Degree, {2, 2, 2, 1, 1});
    row("two components", twoParts, Measure::Clustering, {1, 1, 1, 0, 0});
    row("two components", twoParts, Measure::LocalEfficiency, {1, 1, 1, 0, 0});
    // Each triangle node reaches two nodes at distance 1 out of n - 1 = 4 others, giving 2/4; each
    // edge node reaches one, giving 1/4.
    row("two components", twoParts, Measure::NodalGlobal, {0.5f, 0.5f, 0.5f, 0.25f, 0.25f});
    row("two components", twoParts, Measure::Eigenvector, {0.57735027f, 0.57735027f, 0.57735027f, 0, 0});

    // Values from the numpy reference (tests/lumetra/reference.py).
    const Eigen::MatrixXf worked = workedExample();
    row("worked example", worked, Measure::Degree, {3, 2, 3, 2});
    row("worked example", worked, Measure::Strength, {1.5f, 1.2f, 1.8f, 1.1f});
    row("worked example", worked, Measure::Clustering, {0.3303413f, 0.5428835f, 0.3303413f, 0.4481405f});
    row("worked example", worked, Measure::LocalEfficiency, {0.4059639f, 0.5428835f, 0.4154184f, 0.4481405f});
    row("worked example", worked, Measure::NodalGlobal, {0.5404762f, 0.4923077f, 0.6f, 0.4994505f});
    row("worked example", worked, Measure::Eigenvector, {0.5163605f, 0.4510629f, 0.5816033f, 0.4377805f});

    const Eigen::MatrixXf cycle = chordedCycle();
    // Node 0 has the cycle edges to 1 and 4 plus chords to 2 and 3; node 5 hangs off node 4 only.
    row("chorded cycle", cycle, Measure::Degree, {4, 3, 3, 4, 3, 1});
    // For node 0: 0.9 + 0.95 + 0.05 + 0.3 = 2.2.
    row("chorded cycle", cycle, Measure::Strength, {2.2f, 1.7f, 1.55f, 1.8f, 2.05f, 0.5f});
    // The pendant node has a single neighbour and so no triangles.
    row("chorded cycle", cycle, Measure::Clustering, {0.2333018f, 0.3328014f, 0.3091157f, 0.2444298f, 0.1850166f, 0});
    row("chorded cycle", cycle, Measure::LocalEfficiency,
        {0.3073364f, 0.338673f, 0.3091157f, 0.3270077f, 0.1850166f, 0});
    row("chorded cycle", cycle, Measure::NodalGlobal,
        {0.5878156f, 0.5351328f, 0.4879994f, 0.4827605f, 0.5710039f, 0.3087744f});
    row("chorded cycle", cycle, Measure::Eigenvector,
        {0.5305078f, 0.4286748f, 0.3671796f, 0.4234928f, 0.4527962f, 0.124932f});

    const Eigen::MatrixXf seven = seededSeven();
    // Node 5 of seeded seven has four neighbours; every other node has five.
    row("seeded seven", seven, Measure::Degree, {5, 5, 5, 5, 5, 4, 5});
    row("seeded seven", seven, Measure::Strength,
        {2.95929f, 2.522099f, 3.715051f, 3.094259f, 2.537307f, 3.248599f, 3.04288f});
    row("seeded seven", seven, Measure::Clustering,
        {0.3468229f, 0.3809497f, 0.4499636f, 0.4253388f, 0.3924058f, 0.4502652f, 0.3315773f});
    row("seeded seven", seven, Measure::LocalEfficiency,
        {0.4355909f, 0.442166f, 0.5596356f, 0.5235523f, 0.458273f, 0.584537f, 0.4180725f});
    row("seeded seven", seven, Measure::NodalGlobal,
        {0.6268973f, 0.4945975f, 0.6970981f, 0.5819501f, 0.4914727f, 0.6812504f, 0.6494929f});
    row("seeded seven", seven, Measure::Eigenvector,
        {0.3701272f, 0.3137136f, 0.4496542f, 0.3866233f, 0.3195751f, 0.4199187f, 0.3666922f});
}

void TstLumetra::nodeMeasures()
{
    QFETCH(Eigen::MatrixXf, w);
    QFETCH(int, measure);
    QFETCH(std::vector<float>, expected);
    const QString diff = compareVectors(compute(Measure(measure), w), expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TstLumetra::globalEfficiency_data()
{
    QTest::addColumn<Eigen::MatrixXf>("w");
    QTest::addColumn<float>("expected");
    QTest::newRow("triangle 1, 8, 27") << graph(3, {{0, 1, 1.f}, {0, 2, 8.f}, {1, 2, 27.f}})
                                       << float((496.0 + 1161.0 + 1225.0) / 210.0);
    // (1 + 3 * 2/3) / 4 = 0.75.
    QTest::newRow("unit star") << graph(4, {{0, 1, 1.f}, {0, 2, 1.f}, {0, 3, 1.f}}) << 0.75f;
    // (3 * 0.5 + 2 * 0.25) / 5 = 0.4.
    QTest::newRow("two components") << graph(5, {{0, 1, 1.f}, {0, 2, 1.f}, {1, 2, 1.f}, {3, 4, 1.f}}) << 0.4f;
    QTest::newRow("worked example") << workedExample() << 0.5330586f;
    QTest::newRow("chorded cycle") << chordedCycle() << 0.4955811f;
    QTest::newRow("seeded seven") << seededSeven() << 0.6032513f;
    // No edges, no nodes, or a single node all give 0; the single node's diagonal value 3 is not
    // an edge.
    QTest::newRow("all zero") << Eigen::MatrixXf(Eigen::MatrixXf::Zero(4, 4)) << 0.0f;
    QTest::newRow("0x0") << Eigen::MatrixXf(0, 0) << 0.0f;
    QTest::newRow("1x1") << Eigen::MatrixXf(Eigen::MatrixXf::Constant(1, 1, 3.f)) << 0.0f;
}

void TstLumetra::globalEfficiency()
{
    QFETCH(Eigen::MatrixXf, w);
    QFETCH(float, expected);
    const float e = lumetra::global_efficiency(w);
    QVERIFY2(close(e, expected),
             qPrintable(QString("%1, expected %2").arg(double(e), 0, 'g', 9).arg(double(expected))));
}

// NaN, +-inf, zero and negative entries are absent edges; the diagonal and the lower triangle are not read.
void TstLumetra::absentEdgesAndIgnoredEntries_data()
{
    QTest::addColumn<Eigen::MatrixXf>("w");
    auto variant = [](const char* name, const std::function<void(Eigen::MatrixXf&)>& change) {
        Eigen::MatrixXf w = workedExample();
        change(w);
        QTest::newRow(name) << w;
    };
    // The pair (1, 3) has no edge in the worked example, so whatever is written there must leave
    // every result equal to the clean graph's.
    variant("nan", [](Eigen::MatrixXf& w) { w(1, 3) = w(3, 1) = kNan; });
    variant("+inf", [](Eigen::MatrixXf& w) { w(1, 3) = w(3, 1) = kInf; });
    variant("-inf", [](Eigen::MatrixXf& w) { w(1, 3) = w(3, 1) = -kInf; });
    variant("negative", [](Eigen::MatrixXf& w) { w(1, 3) = w(3, 1) = -0.7f; });
    // Diagonal values of any kind must not count as self-loops.
    variant("diagonal set", [](Eigen::MatrixXf& w) { w.diagonal() << 5.f, kNan, -1.f, kInf; });
    // Only the lower triangle changes here, so results must match as long as only the upper
    // triangle is read.
    variant("lower triangle garbage", [](Eigen::MatrixXf& w) {
        w(1, 0) = 3.f;
        w(3, 1) = 0.9f;
        w(3, 2) = kNan;
        w(2, 0) = -4.f;
    });
}

void TstLumetra::absentEdgesAndIgnoredEntries()
{
    QFETCH(Eigen::MatrixXf, w);
    const Eigen::MatrixXf clean = workedExample();
    for (Measure m : kAllMeasures) {
        // A 1e-6 relative tolerance: ignored entries should leave the results all but identical.
        const QString diff = compareVectors(compute(m, w), compute(m, clean), 1e-6);
        QVERIFY2(diff.isEmpty(), qPrintable(QString("%1: %2").arg(measureName(m), diff)));
    }
    QCOMPARE(lumetra::global_efficiency(w), lumetra::global_efficiency(clean));
    // With distances false the tree keeps the largest weights, and true for the third argument
    // fills both triangles.
    const auto tree = lumetra::mst::minimum_spanning_tree(w, false, true);
    const auto cleanTree = lumetra::mst::minimum_spanning_tree(clean, false, true);
    QCOMPARE(tree.first, cleanTree.first);
    QCOMPARE(tree.second, cleanTree.second);
}

void TstLumetra::degenerateInputs()
{
    const Eigen::MatrixXf empty(0, 0);
    const Eigen::MatrixXf one = Eigen::MatrixXf::Constant(1, 1, 7.f);
    const Eigen::MatrixXf zeros = Eigen::MatrixXf::Zero(3, 3);
    const Eigen::MatrixXf allNan = Eigen::MatrixXf::Constant(3, 3, kNan);
    const Eigen::MatrixXf nonSquare = Eigen::MatrixXf::Constant(2, 3, 0.5f);
    for (Measure m : kAllMeasures) {
        const char* name = measureName(m);
        QVERIFY2(compute(m, empty).empty(), name);
        // A single node gives one 0 for every measure, including eigenvector centrality, because
        // the 7 on the diagonal is ignored.
        QVERIFY2(compute(m, one) == std::vector<float>{0.0f}, name);
        QVERIFY2(compute(m, zeros) == std::vector<float>(3, 0.0f), name);
        QVERIFY2(compute(m, allNan) == std::vector<float>(3, 0.0f), name);
        // Non-square input gives an empty vector from each node measure, while global efficiency
        // returns NaN for it instead.
        QVERIFY2(compute(m, nonSquare).empty(), name);
    }
    QCOMPARE(lumetra::global_efficiency(zeros), 0.0f);
    QCOMPARE(lumetra::global_efficiency(allNan), 0.0f);
    QVERIFY(std::isnan(lumetra::global_efficiency(nonSquare)));

    // Every combination of the distances and both-triangles flags must handle the degenerate
    // shapes alike.
    for (bool distances : {false, true}) {
        for (bool both : {false, true}) {
            auto t = lumetra::mst::minimum_spanning_tree(empty, distances, both);
            QCOMPARE(t.first.size(), Eigen::Index(0));
            QCOMPARE(t.second.size(), Eigen::Index(0));
            t = lumetra::mst::minimum_spanning_tree(nonSquare, distances, both);
            QCOMPARE(t.first.size(), Eigen::Index(0));
            QCOMPARE(t.second.size(), Eigen::Index(0));
            t = lumetra::mst::minimum_spanning_tree(one, distances, both);
            // One node gives a 1 by 1 zero tree; input without edges still gives full-size zero
            // matrices.
            QCOMPARE(t.first, Eigen::MatrixXi(Eigen::MatrixXi::Zero(1, 1)));
            t = lumetra::mst::minimum_spanning_tree(allNan, distances, both);
            QCOMPARE(t.first, Eigen::MatrixXi(Eigen::MatrixXi::Zero(3, 3)));
            QCOMPARE(t.second, Eigen::MatrixXf(Eigen::MatrixXf::Zero(3, 3)));
        }
    }

    // Extreme but valid weights stay finite and in range: tiny weights are very long, huge ones very short.
    Eigen::MatrixXf extreme = graph(3, {{0, 1, 1e-30f}, {1, 2, 3e38f}, {0, 2, 1.f}});
    for (Measure m : kAllMeasures)
        for (float v : compute(m, extreme))
            QVERIFY2(std::isfinite(v) && v >= 0, measureName(m));
}

void TstLumetra::randomGraphsAgainstPlainLoops_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("density");
    QTest::addColumn<unsigned>("seed");
    // Density 1.0 gives complete graphs; the sparse row splits into several components, which
    // exercises the unreachable pairs.
    QTest::newRow("dense 40") << 40 << 1.0 << 1u;
    QTest::newRow("dense 61") << 61 << 1.0 << 2u;
    QTest::newRow("70% of pairs, 50 nodes") << 50 << 0.7 << 3u;
    QTest::newRow("30% of pairs, 45 nodes") << 45 << 0.3 << 4u;
    QTest::newRow("5% of pairs, 40 nodes (several components)") << 40 << 0.05 << 5u;
    QTest::newRow("small 9") << 9 << 0.6 << 6u;
}

// Properties on seeded random graphs, with the distance-based measures against plain double loops.
void TstLumetra::randomGraphsAgainstPlainLoops()
{
    QFETCH(int, n);
    QFETCH(double, density);
    QFETCH(unsigned, seed);
    const Eigen::MatrixXf w = randomGraph(n, density, seed);

    // Both distance-based measures are checked against the double-precision loops at the default
    // relative tolerance of 1e-4.
    QString diff = compareVectors(lumetra::local_efficiency(w), ref::localEfficiency(w));
    QVERIFY2(diff.isEmpty(), qPrintable("local efficiency " + diff));
    const std::vector<float> nodal = lumetra::nodal_global_efficiency(w);
    diff = compareVectors(nodal, ref::nodalGlobalEfficiency(w));
    QVERIFY2(diff.isEmpty(), qPrintable("nodal global efficiency " + diff));

    double mean = 0;
    for (float v : nodal)
        mean += v;
    // Global efficiency must equal the mean of the nodal values.
    mean /= n;
    QVERIFY(close(lumetra::global_efficiency(w), mean));

    // Weights are at most 1, so every length is at least 1 and these measures lie in [0, 1].
    for (Measure m : {Measure::Clustering, Measure::LocalEfficiency, Measure::NodalGlobal, Measure::Eigenvector}) {
        for (float v : compute(m, w))
            QVERIFY2(v >= 0.0f && v <= 1.0f + 1e-6f, qPrintable(QString("%1 = %2").arg(measureName(m)).arg(v)));
    }
    const std::vector<float> ec = lumetra::eigenvector_centrality(w);
    double norm = 0;
    for (float v : ec)
        norm += double(v) * v;
    // The centrality vector is normalised to Euclidean length 1.
    QVERIFY(close(std::sqrt(norm), 1.0));
    // Eigenvector property: W x = lambda x with lambda = x^T W x on the component that carries x.
    const Eigen::VectorXf x = Eigen::Map<const Eigen::VectorXf>(ec.data(), n);
    const Eigen::VectorXf wx = w * x;
    // With |x| = 1, x^T W x is the Rayleigh quotient, which equals the eigenvalue when x is an
    // eigenvector.
    const float lambda = x.dot(wx);
    // The residual allowed grows with lambda, so large and small spectra get the same relative
    // slack.
    QVERIFY2((wx - lambda * x).norm() <= 1e-3f * lambda, "not an eigenvector");
    // lambda must reach the largest eigenvalue of w, so x belongs to the leading eigenvalue and
    // not some other one; on a disconnected graph that is the component with the largest
    // eigenvalue.
    QVERIFY(lambda >= Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf>(w).eigenvalues().maxCoeff() * (1 - 1e-4f));

    const std::vector<float> k = lumetra::degree(w);
    const std::vector<float> s = lumetra::strength(w);
    for (int i = 0; i < n; ++i) {
        // Degree counts the positive entries in a column and strength sums it; randomGraph leaves
        // the diagonal 0, so it adds nothing.
        QCOMPARE(k[i], float((w.col(i).array() > 0).count()));
        QVERIFY(close(s[i], w.col(i).cast<double>().sum()));
    }
}

void TstLumetra::spanningTreeFixtures_data()
{
    QTest::addColumn<Eigen::MatrixXf>("w");
    QTest::addColumn<EdgeList>("edges");
    using E = EdgeList;
    // With largest weights kept, the worked example takes 0.9 (2-3), 0.8 (0-1) and 0.5 (0-2). Then
    // 0.4 (1-2) and 0.2 (0-3) would each close a cycle.
    QTest::newRow("worked example") << workedExample() << E{{0, 1}, {0, 2}, {2, 3}};
    QTest::newRow("chorded cycle") << chordedCycle() << E{{0, 1}, {0, 4}, {1, 2}, {2, 3}, {4, 5}};
    QTest::newRow("seeded seven") << seededSeven() << E{{0, 1}, {0, 5}, {2, 5}, {3, 6}, {4, 6}, {5, 6}};
    // Equal weights: the lower row, then the lower column wins, so (0,1), (0,2) and not (1,2).
    QTest::newRow("ties, two components")
        << graph(5, {{0, 1, 1.f}, {0, 2, 1.f}, {1, 2, 1.f}, {3, 4, 1.f}}) << E{{0, 1}, {0, 2}, {3, 4}};
    // 27 and 8 join all three nodes, and the weakest edge, 1, is dropped.
    QTest::newRow("triangle 1, 8, 27") << graph(3, {{0, 1, 1.f}, {0, 2, 8.f}, {1, 2, 27.f}}) << E{{0, 2}, {1, 2}};
    // Node 2 has no edges and stays a zero row and column in the tree.
    QTest::newRow("isolated node") << graph(4, {{0, 1, 0.3f}, {1, 3, 0.2f}}) << E{{0, 1}, {1, 3}};
}

void TstLumetra::spanningTreeFixtures()
{
    QFETCH(Eigen::MatrixXf, w);
    QFETCH(EdgeList, edges);
    // tree marks tree edges with 1; weighted holds the original weights on those edges and 0
    // elsewhere.
    const auto [tree, weighted] = lumetra::mst::minimum_spanning_tree(w, false, true);
    const int n = int(w.rows());
    Eigen::MatrixXi expected = Eigen::MatrixXi::Zero(n, n);
    for (const auto& e : edges)
        expected(e.first, e.second) = expected(e.second, e.first) = 1;
    QCOMPARE(tree, expected);
    // The weighted result must equal w masked by the tree.
    QCOMPARE(weighted, Eigen::MatrixXf(w.cwiseProduct(expected.cast<float>())));
}

void TstLumetra::spanningTreeFlags()
{
    const Eigen::MatrixXf w = workedExample();
    // Distances: the classical minimum tree keeps the shortest entries 0.2 (0-3), 0.4 (1-2), 0.5 (0-2).
    auto [tree, weighted] = lumetra::mst::minimum_spanning_tree(w, true, true);
    Eigen::MatrixXi expected = Eigen::MatrixXi::Zero(4, 4);
    // Edges 0-3, 1-2 and 0-2, set in both triangles.
    expected(0, 3) = expected(3, 0) = expected(1, 2) = expected(2, 1) = expected(0, 2) = expected(2, 0) = 1;
    QCOMPARE(tree, expected);
    // Both triangles are filled, so each kept distance is counted twice.
    QCOMPARE(weighted.sum(), 2 * (0.2f + 0.4f + 0.5f));

    // One triangle: each edge only at (i, j), i < j.
    for (bool distances : {false, true}) {
        const auto both = lumetra::mst::minimum_spanning_tree(w, distances, true);
        const auto upper = lumetra::mst::minimum_spanning_tree(w, distances, false);
        // Asking for one triangle must give exactly the strict upper part of the both-triangle
        // result.
        QCOMPARE(upper.first, Eigen::MatrixXi(both.first.triangularView<Eigen::StrictlyUpper>()));
        QCOMPARE(upper.second, Eigen::MatrixXf(both.second.triangularView<Eigen::StrictlyUpper>()));
    }
}

void TstLumetra::spanningTreeProperties()
{
    for (unsigned seed = 10; seed < 40; ++seed) {
        const int n = 2 + int(seed % 5); // 2..6 nodes: small enough to enumerate every forest
        // Every third seed uses density 0.4, which often leaves graphs disconnected and tests
        // spanning forests.
        const Eigen::MatrixXf w = randomGraph(n, seed % 3 == 0 ? 0.4 : 0.8, seed);
        const auto [tree, weighted] = lumetra::mst::minimum_spanning_tree(w, false, true);
        const QByteArray where = "seed " + QByteArray::number(seed);
        // The result must be symmetric in both matrices.
        QVERIFY2(tree == tree.transpose() && weighted == weighted.transpose(), where);
        QVERIFY2((tree.array() == 0 || tree.array() == 1).all(), where);
        // The tree marks exactly the positive weighted entries; this holds because randomGraph
        // never draws a zero weight.
        QVERIFY2(((tree.array() == 1) == (weighted.array() > 0)).all(), where);
        // Wherever the tree has an edge, the weighted matrix copies w unchanged.
        QVERIFY2(((tree.array() == 0) || (weighted.array() == w.array())).all(), where);
        const int edgeCount = tree.sum() / 2;
        const int parts = ref::components(w);
        // A spanning forest has n minus the number of components edges.
        QVERIFY2(edgeCount == n - parts, where);
        // Halved because both triangles hold each edge. The total must match the heaviest acyclic
        // edge set of the same size found by enumeration, that is, a maximum-weight spanning
        // forest.
        QVERIFY2(close(weighted.cast<double>().sum() / 2, ref::bestForestWeight(w, edgeCount), 1e-6), where);
        // Same matrix, same tree.
        QVERIFY2(lumetra::mst::minimum_spanning_tree(w, false, true).first == tree, where);
    }
}

void TstLumetra::spectralDistance()
{
    using lumetra::distances::spectral_euclidean;
    // Against the zero matrix the distance is the norm of the spectrum, i.e. the Frobenius norm:
    // sqrt(2 (0.64 + 0.25 + 0.04 + 0.16 + 0.81)) = sqrt(3.8); padding adds zeros on both sides.
    Eigen::MatrixXf a = workedExample();
    Eigen::MatrixXf zero = Eigen::MatrixXf::Zero(4, 4);
    QVERIFY(close(spectral_euclidean(a, zero, 4), std::sqrt(3.8)));
    Eigen::MatrixXf none(0, 0);
    // A 0 by 0 matrix acts as an empty spectrum; padding to 9 only adds zeros.
    QVERIFY(close(spectral_euclidean(a, none, 9), std::sqrt(3.8)));

    // Diagonal matrices: spectra are the sorted diagonals. diag(-1, 2) padded to 3 is (2, 0, -1);
    // diag(0, 2, 5) is (5, 2, 0): distance sqrt(9 + 4 + 1).
    Eigen::MatrixXf d1 = Eigen::Vector2f(-1.f, 2.f).asDiagonal();
    Eigen::MatrixXf d2 = Eigen::Vector3f(0.f, 2.f, 5.f).asDiagonal();
    // With n = 2 the 3 by 3 side still pads d1 to three values, so padding reaches at least the
    // larger matrix size.
    QVERIFY(close(spectral_euclidean(d1, d2, 2), std::sqrt(14.0)));
    QVERIFY(close(spectral_euclidean(d2, d1, 3), std::sqrt(14.0)));
    // n larger than both: more zeros on both sides change nothing.
    QVERIFY(close(spectral_euclidean(d1, d2, 10), std::sqrt(14.0)));
    // Even the largest int must give the same value as n = 10.
    QVERIFY(close(spectral_euclidean(d1, d2, std::numeric_limits<int>::max()), std::sqrt(14.0)));
    // A positive and a negative eigenvalue face each other until padding separates them:
    // (3) vs (-4) gives 7; padded, (3, 0) vs (0, -4) gives 5, and more zeros change nothing.
    Eigen::MatrixXf p3 = Eigen::MatrixXf::Constant(1, 1, 3.f), m4 = Eigen::MatrixXf::Constant(1, 1, -4.f);
    QVERIFY(close(spectral_euclidean(p3, m4, 1), 7.0));
    QVERIFY(close(spectral_euclidean(p3, m4, 2), 5.0));
    QVERIFY(close(spectral_euclidean(p3, m4, 1000000), 5.0));

    // Worked example vs its spectrum (1.4316, 0.3601, -0.8067, -0.9850) as a diagonal matrix: equal spectra.
    Eigen::MatrixXf spectrum = Eigen::Vector4f(-0.9849844f, 0.3600929f, -0.8066821f, 1.431574f).asDiagonal();
    // The diagonal is given unsorted, so only the sorted spectra are compared, not the entry
    // order.
    QVERIFY(spectral_euclidean(a, spectrum, 4) < 1e-5f);

    for (unsigned seed = 1; seed <= 5; ++seed) {
        Eigen::MatrixXf x = randomGraph(8, 0.7, seed);
        Eigen::MatrixXf y = randomGraph(6, 0.5, seed + 100);
        // Copies let the test check that the call leaves its arguments unchanged.
        const Eigen::MatrixXf xCopy = x, yCopy = y;
        const float dxy = spectral_euclidean(x, y, 8);
        // Graphs of different sizes must not come out at distance 0.
        QVERIFY(dxy > 0);
        // Swapping the arguments must give the same distance.
        QCOMPARE(spectral_euclidean(y, x, 8), dxy);
        QCOMPARE(x, xCopy); // arguments are not changed
        QCOMPARE(y, yCopy);
        QCOMPARE(spectral_euclidean(x, x, 8), 0.0f);
        // A relabelling of the nodes has the same spectrum.
        Eigen::PermutationMatrix<Eigen::Dynamic> p(8);
        p.setIdentity();
        // A seeded shuffle of the permutation's indices; P X P^T relabels the nodes of x.
        std::shuffle(p.indices().data(), p.indices().data() + 8, std::mt19937(seed));
        Eigen::MatrixXf px = p * x * p.transpose();
        QVERIFY(spectral_euclidean(x, px, 8) < 1e-5f);
        // Only the symmetric part counts.
        Eigen::MatrixXf skewed = x;
        // Adding an antisymmetric change leaves (X + X^T) / 2 unchanged.
        skewed(0, 1) += 0.25f;
        skewed(1, 0) -= 0.25f;
        QVERIFY(spectral_euclidean(x, skewed, 8) < 1e-5f);
    }

    Eigen::MatrixXf withNan = workedExample();
    // Any NaN or infinite entry, on or off the diagonal, makes the distance NaN, as does a
    // non-square matrix.
    withNan(1, 2) = kNan;
    QVERIFY(std::isnan(spectral_euclidean(withNan, a, 4)));
    Eigen::MatrixXf withInf = workedExample();
    withInf(0, 0) = kInf;
    QVERIFY(std::isnan(spectral_euclidean(a, withInf, 4)));
    Eigen::MatrixXf nonSquare = Eigen::MatrixXf::Ones(2, 3);
    QVERIFY(std::isnan(spectral_euclidean(nonSquare, a, 4)));
    // Two empty matrices are at distance 0 even with n zero or negative.
    QCOMPARE(spectral_euclidean(none, none, 0), 0.0f);
    QCOMPARE(spectral_euclidean(none, none, -3), 0.0f);
}

void TstLumetra::treatment()
{
    // Diagonal 5, -1, inf; (0,1) and (1,0) are 0.2 and 0.4 with mean 0.3; (0,2) is NaN against
    // (2,0) = 0.1; (1,2) and (2,1) are both 3e38.
    Eigen::MatrixXf w = rowMajor(3, {5.f, 0.2f, kNan, 0.4f, -1.f, 3e38f, 0.1f, 3e38f, kInf});
    lumetra::treatment(w);
    QCOMPARE(w.rows(), Eigen::Index(3));
    QCOMPARE(w.cols(), Eigen::Index(3));
    // The diagonal becomes 0 even where it held inf.
    QCOMPARE(w.diagonal(), Eigen::Vector3f::Zero().eval());
    QVERIFY(close(w(0, 1), 0.3) && w(0, 1) == w(1, 0));
    // A NaN on either side of a pair makes both entries NaN.
    QVERIFY(std::isnan(w(0, 2)) && std::isnan(w(2, 0)));
    QCOMPARE(w(1, 2), 3e38f); // (3e38 + 3e38) / 2 must not overflow
    QCOMPARE(w(2, 1), 3e38f);

    Eigen::MatrixXf big = rowMajor(2, {0.f, 3e38f, 2e38f, 0.f});
    lumetra::treatment(big);
    // (3e38 + 2e38) / 2 = 2.5e38 can only come out if the sum does not overflow first.
    QVERIFY(close(big(0, 1), 2.5e38) && big(1, 0) == big(0, 1));

    Eigen::MatrixXf nonSquare = Eigen::MatrixXf::Constant(2, 3, 0.5f);
    const Eigen::MatrixXf copy = nonSquare;
    lumetra::treatment(nonSquare);
    // Non-square input is left untouched, and an empty matrix stays empty.
    QCOMPARE(nonSquare, copy);
    Eigen::MatrixXf empty(0, 0);
    lumetra::treatment(empty);
    QCOMPARE(empty.size(), Eigen::Index(0));
}

void TstLumetra::csv()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("m.csv");
    // Used only to check that the written values read back exactly.
    const Eigen::MatrixXf m = rowMajor(2, {1.f, 0.1f, -2.5e-7f, kNan});
    Eigen::MatrixXf m2(2, 3);
    m2 << 1.f, 0.1f, -2.5e-7f, kNan, kInf, -kInf;
    QVERIFY(lumetra::to_csv(m2, path.toStdString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    // Rows end with a newline and values are separated by commas, with nine significant digits and
    // lowercase nan, inf and -inf.
    QCOMPARE(text, QByteArray("1,0.100000001,-2.49999999e-07\nnan,inf,-inf\n"));
    // Nine significant digits read back to the same float.
    for (const QByteArray& value : text.split('\n').first().split(','))
        QVERIFY(value.toFloat() == m(0, 0) || value.toFloat() == m(0, 1) || value.toFloat() == m(1, 0));
    const float negativeNan = -kNan;
    // A NaN with its sign bit set is still written as plain "nan".
    QVERIFY(lumetra::to_csv(Eigen::MatrixXf::Constant(1, 1, negativeNan), path.toStdString()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("nan\n"));
    f.close();

    // An empty matrix succeeds and leaves an empty file, replacing the earlier contents.
    QVERIFY(lumetra::to_csv(Eigen::MatrixXf(0, 0), path.toStdString()));
    QCOMPARE(QFileInfo(path).size(), qint64(0));

    // A path into a missing folder, and an empty path, both return false.
    QVERIFY(!lumetra::to_csv(m, dir.filePath("missing/folder/m.csv").toStdString()));
    QVERIFY(!lumetra::to_csv(m, ""));
}

// No GUI application object is needed for these tests.
QTEST_GUILESS_MAIN(TstLumetra)
#include "tst_lumetra.moc"
