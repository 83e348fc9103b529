// Times the estimation step (measure, value mode, treatment) for 10 regions x 1,200
// volumes, over the whole run and per interval of a 100-interval protocol, and compares
// stats::corr with a literal pairwise loop on the same input.

#include "connectivity/estimation.h"
#include "connectivity/stats.h"
#include "lumetra/lumetra.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Runs f `repeats` times and times each call in milliseconds with the steady clock. It sorts the
// times and returns the middle one, so for odd counts such as 51 it is the exact median (index
// 25). `repeats` must be positive.
template <class F> double medianMs(F&& f, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The textbook loop: every ordered pair on its own, population standard deviations.
Matrix pairwiseCorr(const Matrix& m)
{
    // r is the region count and t the volume count, so out is r x r, one cell per ordered pair of
    // regions.
    const int r = static_cast<int>(m.rows()), t = static_cast<int>(m.cols());
    Matrix out(r, r);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < r; ++j) {
            // Both means are recomputed for every ordered pair, so each of the 10 x 10 pairs costs
            // two full passes over the 1,200 columns.
            float mx = 0, my = 0;
            for (int k = 0; k < t; ++k) {
                mx += m(i, k);
                my += m(j, k);
            }
            mx /= t;
            my /= t;
            float num = 0, sxx = 0, syy = 0, sdx = 0, sdy = 0;
            for (int k = 0; k < t; ++k) {
                const float dx = m(i, k) - mx, dy = m(j, k) - my;
                num += dx * dy;
                sxx += dx * dx;
                syy += dy * dy;
                sdx += dx;
                sdy += dy;
            }
            // sdx / t is the mean of the deviations, close to zero after centring, so sx and sy
            // are population standard deviations. Dividing num by sx * sy * t gives Pearson's r,
            // and the diagonal comes out near 1.
            const float sx = std::sqrt(sxx / t - (sdx / t) * (sdx / t));
            const float sy = std::sqrt(syy / t - (sdy / t) * (sdy / t));
            out(i, j) = num / (sy * (sx * t));
        }
    return out;
}

// Every timed variant runs this same post-processing (Absolute value mode, then lumetra::treatment
// on each matrix), so the timings differ only in how the matrices are estimated.
void postProcess(MatrixList& list)
{
    estimation::applyValueMode(list, Absolute);
    for (Matrix& m : list)
        lumetra::treatment(m);
}

} // namespace

int main()
{
    // Each region is a sine whose frequency grows with the region index, plus noise with standard
    // deviation 0.5. The fixed seed 42 makes the input identical on every run.
    constexpr int regions = 10, volumes = 1200, intervalsCount = 100;
    std::mt19937 rng(42);
    std::normal_distribution<float> noise(0.f, 1.f);
    Matrix data(regions, volumes);
    for (int r = 0; r < regions; ++r)
        for (int t = 0; t < volumes; ++t)
            data(r, t) = std::sin(0.01f * (r + 1) * t) + 0.5f * noise(rng);

    estimation::Intervals intervals;
    // length = 1200 / 100 = 12. Interval k spans volumes k * 12 + 1 to (k + 1) * 12, so the first
    // is 1..12 and the last 1189..1200 (1-based, inclusive).
    const int length = volumes / intervalsCount;
    for (int k = 0; k < intervalsCount; ++k)
        intervals.emplace_back(k * length + 1, (k + 1) * length);

    // Each lambda adds one result cell into the volatile sink, so the computed matrices are read
    // and their work cannot be dropped.
    volatile float sink = 0;
    const double wholeRun = medianMs(
        [&] {
            MatrixList list = estimation::estimateWholeRun(data, &stats::corr);
            postProcess(list);
            sink = sink + list[0](0, 1);
        },
        51);
    const double perInterval = medianMs(
        [&] {
            MatrixList list = estimation::estimatePerInterval(data, &stats::corr, intervals);
            postProcess(list);
            sink = sink + list.back()(0, 1);
        },
        21);
    const double partialWhole = medianMs(
        [&] {
            MatrixList list = estimation::estimateWholeRun(data, &stats::partial_corr);
            postProcess(list);
            sink = sink + list[0](0, 1);
        },
        51);
    const double corrMs = medianMs([&] { sink = sink + stats::corr(data)(0, 1); }, 101);
    const double loopMs = medianMs([&] { sink = sink + pairwiseCorr(data)(0, 1); }, 101);
    // The largest absolute elementwise gap between the two correlation matrices, computed on the
    // same input; it is printed as an agreement check next to the timings.
    const float difference = (stats::corr(data) - pairwiseCorr(data)).cwiseAbs().maxCoeff();

    std::printf("estimation step, %d regions x %d volumes (median)\n", regions, volumes);
    std::printf("  whole run, correlation:          %8.3f ms\n", wholeRun);
    std::printf("  whole run, partial correlation:  %8.3f ms\n", partialWhole);
    std::printf("  %d intervals, correlation:      %8.3f ms\n", intervalsCount, perInterval);
    std::printf("stats::corr vs literal pairwise loop (same input)\n");
    // A ratio above 1 means stats::corr ran faster than the literal loop.
    std::printf("  corr %.3f ms, loop %.3f ms, ratio loop/corr %.2f, max |difference| %.2g\n", corrMs, loopMs,
                loopMs / corrMs, double(difference));
    return 0;
}
