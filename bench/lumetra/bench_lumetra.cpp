// Median time per call of every lumetra function on dense random symmetric matrices, and for the
// distance-based measures the speed-up over plain triple-loop Floyd-Warshall baselines timed in the
// same run:
//   global / nodal efficiency: one all-pairs Floyd-Warshall over lengths 1/w, double precision;
//   local efficiency: one Floyd-Warshall per neighbourhood subgraph over lengths w^(-1/3), double.
// Usage: bench_lumetra [--skip-slow-baseline] [sizes...]   (default sizes 50 100 200 400)
// --skip-slow-baseline leaves out the per-neighbourhood baseline above 200 nodes (about half a minute).

#include "lumetra/lumetra.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Thread CPU time counts only the calling thread, which suits these single-threaded calls and
// ignores time spent waiting for a core.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Timing
{
    double cpu = 0;  // median thread CPU time: what the call costs, whatever else runs on the machine
    double wall = 0; // median wall-clock time
};

// Medians over repeated calls: at least `minReps`, more while the total stays under ~0.4 s (max 21).
Timing medianTime(const std::function<void()>& call, int minReps = 3)
{
    std::vector<double> cpu, wall;
    double total = 0;
    // Runs at least minReps times, then keeps going while total wall time stays under 0.4 s and
    // fewer than 21 samples exist. For example, a 0.1 s call with minReps 1 runs 4 times, while a
    // 1 s call runs once.
    while (int(cpu.size()) < minReps || (total < 0.4 && cpu.size() < 21)) {
        const double c0 = threadCpuSeconds();
        const auto w0 = Clock::now();
        call();
        const auto w1 = Clock::now();
        cpu.push_back(threadCpuSeconds() - c0);
        wall.push_back(std::chrono::duration<double>(w1 - w0).count());
        total += wall.back();
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    // cpu and wall are sorted separately, so the two medians may come from different calls.
    return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

// The matrix is symmetric with a zero diagonal. Off-diagonal weights are drawn from [0.01, 1), so
// every pair is an edge with a positive weight.
Eigen::MatrixXf denseRandom(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.01f, 1.0f);
    Eigen::MatrixXf w = Eigen::MatrixXf::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            w(i, j) = w(j, i) = u(gen);
    return w;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// k must be the outermost loop. d is row-major n x n, and an infinite entry stays infinite when
// added to anything.
void plainFloydWarshall(std::vector<double>& d, int n)
{
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (d[i * n + k] + d[k * n + j] < d[i * n + j])
                    d[i * n + j] = d[i * n + k] + d[k * n + j];
}

// Plain global efficiency: lengths 1/w, one Floyd-Warshall, mean of 1/d.
double baselineGlobal(const Eigen::MatrixXf& w)
{
    const int n = int(w.rows());
    std::vector<double> d(std::size_t(n) * n, kInf);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d[i * n + j] = i == j ? 0.0 : (w(i, j) > 0 ? 1.0 / w(i, j) : kInf);
    plainFloydWarshall(d, n);
    double s = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                s += 1.0 / d[i * n + j];
    // Mean of 1 / d over the n(n - 1) ordered pairs; an unreachable pair contributes 1 / inf = 0.
    return s / (double(n) * (n - 1));
}

// Plain local efficiency: one Floyd-Warshall per neighbourhood subgraph.
std::vector<double> baselineLocal(const Eigen::MatrixXf& w)
{
    const int n = int(w.rows());
    std::vector<double> out(n, 0.0);
    for (int i = 0; i < n; ++i) {
        std::vector<int> nb;
        // On these dense matrices every node has n - 1 neighbours, so the n subgraphs cost about
        // n^4 steps in all. That is why this baseline is slow at 400 nodes.
        for (int j = 0; j < n; ++j)
            if (j != i && w(i, j) > 0)
                nb.push_back(j);
        const int k = int(nb.size());
        // A node with fewer than two neighbours keeps efficiency 0.
        if (k < 2)
            continue;
        std::vector<double> d(std::size_t(k) * k);
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b) {
                const double v = w(nb[a], nb[b]);
                // Length w^(-1/3): weight 0.125 gives length 2.
                d[a * k + b] = a == b ? 0.0 : (v > 0 ? std::pow(v, -1.0 / 3.0) : kInf);
            }
        plainFloydWarshall(d, k);
        double s = 0;
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b)
                if (a != b)
                    s += std::cbrt(double(w(i, nb[a])) * w(i, nb[b])) / d[a * k + b];
        out[i] = s / (double(k) * (k - 1));
    }
    return out;
}

// The 1e-12 floor keeps a zero reference value from dividing by zero. A length mismatch yields
// infinity instead of a partial maximum.
double maxRelDiff(const std::vector<float>& a, const std::vector<double>& b)
{
    double m = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        m = std::max(m, std::abs(a[i] - b[i]) / std::max(std::abs(b[i]), 1e-12));
    return a.size() == b.size() ? m : kInf;
}

// Without a baseline the last two columns are left blank. With one, speed-up = baseline CPU / our
// CPU.
void row(const char* name, int n, const Timing& t, const Timing* baseline = nullptr, const char* note = "")
{
    if (baseline)
        std::printf("%-26s %5d %11.6f %11.6f %11.6f %9.1fx  %s\n", name, n, t.cpu, t.wall, baseline->cpu,
                    baseline->cpu / t.cpu, note);
    else
        std::printf("%-26s %5d %11.6f %11.6f %11s %10s  %s\n", name, n, t.cpu, t.wall, "", "", note);
}

} // namespace

int main(int argc, char** argv)
{
    bool skipSlow = false;
    std::vector<int> sizes;
    // The flag sets skipSlow, every positive integer argument adds a size, and anything else is
    // ignored.
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--skip-slow-baseline") == 0)
            skipSlow = true;
        else if (std::atoi(argv[a]) > 0)
            sizes.push_back(std::atoi(argv[a]));
    }
    if (sizes.empty())
        sizes = {50, 100, 200, 400};

    std::printf("lumetra, single-threaded, dense random symmetric matrices (every pair an edge)\n");
    std::printf("median times in seconds: CPU time of the calling thread, and wall clock (inflated when the\n"
                "machine is shared); speed-up = baseline CPU / our CPU\n");
    std::printf("%-26s %5s %11s %11s %11s %10s\n", "function", "n", "cpu", "wall", "baseline", "speed-up");
    volatile float sink = 0;
    for (int n : sizes) {
        // Seeds depend on n, so each size gets the same matrices on every run.
        const Eigen::MatrixXf w = denseRandom(n, 1000u + unsigned(n));
        Eigen::MatrixXf other = denseRandom(n, 2000u + unsigned(n));

        row("degree", n, medianTime([&] { sink = sink + lumetra::degree(w)[0]; }));
        row("strength", n, medianTime([&] { sink = sink + lumetra::strength(w)[0]; }));
        row("clustering_coeff", n, medianTime([&] { sink = sink + lumetra::clustering_coeff(w)[0]; }));
        row("eigenvector_centrality", n, medianTime([&] { sink = sink + lumetra::eigenvector_centrality(w)[0]; }));
        row("minimum_spanning_tree", n,
            medianTime([&] { sink = sink + lumetra::mst::minimum_spanning_tree(w, false, true).second(0, 1); }));
        Eigen::MatrixXf a = w;
        row("spectral_euclidean", n,
            medianTime([&] { sink = sink + lumetra::distances::spectral_euclidean(a, other, n); }));
        // The copy is made inside the timed call because treatment works on c in place. Each
        // repeat therefore starts from w, and the copy's cost is in the figure.
        row("treatment (incl. copy)", n, medianTime([&] {
                Eigen::MatrixXf c = w;
                lumetra::treatment(c);
                sink = sink + c(0, 1);
            }));
        // One temporary file per size, removed once its timing is done.
        const std::string csv = "/tmp/bench_lumetra_" + std::to_string(n) + ".csv";
        row("to_csv", n, medianTime([&] { sink = sink + float(lumetra::to_csv(w, csv)); }));
        std::remove(csv.c_str());

        double plainGlobal = 0;
        // minReps 1 because the baselines are slow. medianTime still repeats them while the total
        // stays under 0.4 s.
        const Timing tPlainFw = medianTime([&] { plainGlobal = baselineGlobal(w); }, 1);
        row("  plain Floyd-Warshall", n, tPlainFw, nullptr, "(double, all pairs)");
        float ours = 0;
        row("global_efficiency", n, medianTime([&] { ours = lumetra::global_efficiency(w); }), &tPlainFw);
        row("nodal_global_efficiency", n, medianTime([&] { sink = sink + lumetra::nodal_global_efficiency(w)[0]; }),
            &tPlainFw);
        // Relative difference between the float library result and the double-precision baseline.
        std::printf("%-26s %5d   rel. diff to plain: %.2e\n", "  global_efficiency check", n,
                    std::abs(ours - plainGlobal) / plainGlobal);

        std::vector<float> local;
        // Fewer repeats at 400 nodes and above, where each call takes longest.
        const Timing tLocal = medianTime([&] { local = lumetra::local_efficiency(w); }, n >= 400 ? 3 : 5);
        // With the flag, sizes above 200 print the library timing alone and move straight on to
        // the next size.
        if (skipSlow && n > 200) {
            row("local_efficiency", n, tLocal, nullptr, "(baseline skipped)");
            continue;
        }
        std::vector<double> plainLocal;
        const Timing tPlainLocal = medianTime([&] { plainLocal = baselineLocal(w); }, 1);
        row("  plain per-subgraph FW", n, tPlainLocal, nullptr, "(double, one FW per neighbourhood)");
        row("local_efficiency", n, tLocal, &tPlainLocal);
        std::printf("%-26s %5d   max rel. diff to plain: %.2e\n", "  local_efficiency check", n,
                    maxRelDiff(local, plainLocal));
        std::fflush(stdout);
    }
    // The exit code depends on sink, so the results written into it cannot be dropped. It is 1
    // only if sink happens to equal 12345.
    return sink == 12345.f ? 1 : 0;
}
