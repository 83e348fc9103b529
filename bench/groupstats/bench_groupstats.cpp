// Group-level permutation tests at the sizes of a typical study, measured side by side in one run:
// network-based statistic (100 regions, 2 x 30 subjects, 5,000 permutations) and PERMANOVA (200
// subjects, 10,000 permutations), each with 1 and 2 threads, against the straightforward way of
// running a permutation (a fresh two-pass t per edge / a label comparison per pair).
#include "groupstats/edgeindex.h"
#include "groupstats/nbs.h"
#include "groupstats/permanova.h"
#include "groupstats/permutationstream.h"
#include "groupstats/twosample.h"

#include <Eigen/Core>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

using namespace groupstats;

namespace {

// The machine is shared: besides wall-clock time, the CPU time of the whole process (all threads)
// shows the work itself, free of waiting for a core.
double processCpu()
{
    // CLOCK_PROCESS_CPUTIME_ID sums the CPU time of every thread in the process, so with 2 threads
    // the CPU figure can exceed wall time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Written by seconds() and read by timed() straight after each call, so a seconds() call and its
// read must stay paired with nothing timed in between.
double lastCpu = 0.0; // CPU seconds of the latest call of seconds()

// The CPU clock is read before the wall clock starts and after f returns, so both readings cover
// the call to f.
double seconds(const std::function<void()>& f)
{
    const double cpu = processCpu();
    const auto start = std::chrono::steady_clock::now();
    f();
    lastCpu = processCpu() - cpu;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes v by value so the caller's order is kept. For even sizes it returns the upper of the two
// middle values, and v must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timing
{
    double wall = 0.0; // median
    double cpu = 0.0;  // median
};

// The wall and CPU medians are taken independently, so the two fields may come from different
// runs.
Timing timed(int runs, const std::function<void()>& f)
{
    std::vector<double> wall, cpu;
    for (int r = 0; r < runs; ++r) {
        wall.push_back(seconds(f));
        cpu.push_back(lastCpu);
    }
    return {median(wall), median(cpu)};
}

// Despite its name, this returns only the median CPU time of the runs.
double medianOf(int runs, const std::function<void()>& f)
{
    return timed(runs, f).cpu;
}

// Half-open range: range(30, 60) gives 30, 31, ..., 59.
std::vector<int> range(int begin, int end)
{
    std::vector<int> v(static_cast<std::size_t>(end - begin));
    std::iota(v.begin(), v.end(), begin);
    return v;
}

// The largest suprathreshold component of one relabelling, computed the direct way.
int straightforwardPermutation(const Eigen::MatrixXd& values, int nodes, const std::vector<int>& order, int nA,
                               double threshold)
{
    // The first nA entries of the shuffled order form group a and the rest form group b.
    const std::vector<int> a(order.begin(), order.begin() + nA);
    const std::vector<int> b(order.begin() + nA, order.end());
    const Eigen::VectorXd t = twoSampleT(values, a, b).t;
    std::vector<int> parent(static_cast<std::size_t>(nodes));
    std::iota(parent.begin(), parent.end(), 0);
    // Union-find with path compression. The lambda calls itself through the std::function it is
    // stored in.
    std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
    // edges[root] counts the suprathreshold edges inside the component that root heads.
    std::vector<int> edges(static_cast<std::size_t>(nodes), 0);
    const auto pairs = edgeNodes(nodes);
    for (Eigen::Index e = 0; e < t.size(); ++e)
        if (std::abs(t(e)) > threshold) {
            const int ra = find(pairs[e].first);
            const int rb = find(pairs[e].second);
            // When two components merge, rb's edge count is folded into ra's before the current
            // edge is counted. An edge inside one existing component still adds exactly one.
            if (ra != rb) {
                parent[rb] = ra;
                edges[ra] += edges[rb];
            }
            ++edges[ra];
        }
    // Only roots hold valid totals. Component size here is its number of suprathreshold edges, not
    // its number of nodes.
    int largest = 0;
    for (int i = 0; i < nodes; ++i)
        if (find(i) == i)
            largest = std::max(largest, edges[i]);
    return largest;
}

} // namespace

int main()
{
    std::mt19937_64 rng(1);
    std::normal_distribution<double> normal;

    // Network-based statistic.
    const int nodes = 100;
    const int perGroup = 30;
    // One row per subject (60) and one column per edge of a 100-node graph.
    Eigen::MatrixXd values(2 * perGroup, edgeCount(nodes));
    for (Eigen::Index i = 0; i < values.size(); ++i)
        values.data()[i] = normal(rng);
    // Adds 1.0 to the first 40 edge columns of group a's 30 subjects, a planted group difference.
    values.topLeftCorner(perGroup, 40).array() += 1.0;
    NbsSettings settings;
    settings.permutations = 5000;
    settings.seed = 1;
    const std::vector<int> a = range(0, perGroup);
    const std::vector<int> b = range(perGroup, 2 * perGroup);
    // Indexed by thread count, so only slots 1 and 2 are filled.
    Timing nbs[3];
    for (int threads : {1, 2}) {
        settings.threads = threads;
        nbs[threads] = timed(5, [&] { networkBasedStatistic(values, nodes, a, b, settings); });
    }
    // The direct way runs only 200 relabellings, and its CPU median is divided by 200. That
    // per-permutation cost is then compared with nbs[1].cpu / 5000.
    const int plainPermutations = 200;
    const double plain =
        medianOf(3,
                 [&] {
                     // order is built once, so each shuffle starts from the previous shuffled
                     // order. Each stream is seeded by k, making the sequence the same across
                     // runs.
                     std::vector<int> order = range(0, 2 * perGroup);
                     for (int k = 0; k < plainPermutations; ++k) {
                         PermutationStream stream(1, 0, static_cast<std::uint64_t>(k));
                         stream.shuffle(order);
                         straightforwardPermutation(values, nodes, order, perGroup, settings.threshold);
                     }
                 }) /
        plainPermutations;
    const double perPermutation = nbs[1].cpu / settings.permutations;
    std::printf("NBS, %d regions (%lld edges), 2 x %d subjects, %d permutations (medians of 5)\n", nodes,
                static_cast<long long>(edgeCount(nodes)), perGroup, settings.permutations);
    std::printf("  1 thread:  %.3f s wall, %.3f s CPU  (%.1f us CPU per permutation)\n", nbs[1].wall, nbs[1].cpu,
                1e6 * perPermutation);
    std::printf("  2 threads: %.3f s wall, %.3f s CPU  (wall speed-up %.2fx)\n", nbs[2].wall, nbs[2].cpu,
                nbs[1].wall / nbs[2].wall);
    std::printf("  straightforward permutation (two-pass t per edge): %.1f us, %.1fx slower per permutation\n",
                1e6 * plain, plain / perPermutation);
    // 0.22 s is a fixed number written into the output, not measured here.
    std::printf("  vs the reference toolbox's 0.22 s per permutation (measured anchor): %.0fx per permutation\n",
                0.22 / perPermutation);

    // PERMANOVA.
    const int subjects = 200;
    Eigen::MatrixXd x(subjects, 5);
    for (Eigen::Index i = 0; i < x.size(); ++i)
        x.data()[i] = normal(rng);
    Eigen::MatrixXd d(subjects, subjects);
    for (int i = 0; i < subjects; ++i)
        for (int j = 0; j < subjects; ++j)
            d(i, j) = (x.row(i) - x.row(j)).norm();
    // Subjects 0..99 are group 0 and subjects 100..199 are group 1.
    std::vector<int> groups(subjects, 0);
    std::fill(groups.begin() + subjects / 2, groups.end(), 1);
    const int permutations = 10000;
    Timing perm[3];
    for (int threads : {1, 2})
        perm[threads] = timed(5, [&] { permanova(d, groups, permutations, 1, threads); });
    // Squared distances are precomputed once, so the loop below only sums within-group d2 entries.
    const Eigen::MatrixXd d2 = d.cwiseAbs2();
    const int plainRelabellings = 1000;
    const double plainPermanova = medianOf(3,
                                           [&] {
                                               std::vector<int> labels = groups;
                                               double sink = 0;
                                               for (int k = 0; k < plainRelabellings; ++k) {
                                                   PermutationStream stream(1, 0, static_cast<std::uint64_t>(k));
                                                   stream.shuffle(labels);
                                                   // Indexed by label, which relies on the labels being
                                                   // 0 or 1.
                                                   double within[2] = {};
                                                   for (int i = 0; i < subjects; ++i)
                                                       for (int j = i + 1; j < subjects; ++j)
                                                           if (labels[i] == labels[j])
                                                               within[labels[i]] += d2(i, j);
                                                   sink += within[0] + within[1];
                                               }
                                               // The sums are never negative, so nothing is
                                               // printed; the test only makes sink used.
                                               if (sink < 0)
                                                   std::printf("?");
                                           }) /
                                  plainRelabellings;
    std::printf("PERMANOVA, %d subjects in 2 groups, %d permutations (medians of 5)\n", subjects, permutations);
    std::printf("  1 thread:  %.3f s wall, %.3f s CPU  (%.1f us CPU per permutation)\n", perm[1].wall, perm[1].cpu,
                1e6 * perm[1].cpu / permutations);
    std::printf("  2 threads: %.3f s wall, %.3f s CPU  (wall speed-up %.2fx)\n", perm[2].wall, perm[2].cpu,
                perm[1].wall / perm[2].wall);
    std::printf("  label comparison over all pairs: %.1f us CPU per permutation, %.1fx slower\n", 1e6 * plainPermanova,
                plainPermanova / (perm[1].cpu / permutations));
    return 0;
}
