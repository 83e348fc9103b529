// The voxel copy of subject loading on host-sized data: a 20,000-voxel region (1 mm
// voxels spread over the box) read from a 60 x 72 x 60 functional box at resolution 3
// with 1,000 volumes, as float and as int16. Prints medians for the region copy, the
// literal volume-outer loop (row buffers, then from_raw) and a plain memcpy of the same
// number of output bytes, the ratios between them, and the peak memory of the copy
// against host data + output.

#include "connectivity/stats.h"
#include "gateway/subjectloading.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Volumes = 1000;
constexpr int Dim[3] = {60, 72, 60};
constexpr int Resolution = 3;
constexpr int Start[3] = {40, 30, 40};
constexpr int RegionVoxels = 20000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// Resets the peak-RSS mark so that VmHWM then measures from here on.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

voxelcopy::VtcGeometry geometry()
{
    voxelcopy::VtcGeometry g;
    g.volumes = Volumes;
    g.xStart = Start[0];
    g.yStart = Start[1];
    g.zStart = Start[2];
    g.resolution = Resolution;
    g.dimX = Dim[0];
    g.dimY = Dim[1];
    g.dimZ = Dim[2];
    return g;
}

// Distinct 1 mm voxels inside the box, in the scan order a region file lists them.
std::vector<int> regionCoordinates()
{
    std::mt19937 rng(42);
    std::vector<long> picked;
    const long ax = long(Dim[0]) * Resolution, ay = long(Dim[1]) * Resolution, az = long(Dim[2]) * Resolution;
    std::uniform_int_distribution<long> pick(0, ax * ay * az - 1);
    while (picked.size() < size_t(RegionVoxels) * 11 / 10)
        picked.push_back(pick(rng));
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    picked.resize(RegionVoxels);
    std::vector<int> coords;
    for (long p : picked) {
        // Offsets 1 .. 3*dim - 2 keep every voxel inside after rounding.
        const int a = int(p % ax), b = int((p / ax) % ay), c = int(p / (ax * ay));
        coords.insert(coords.end(), {Start[0] + std::min(a, int(ax) - 2), Start[1] + std::min(b, int(ay) - 2),
                                     Start[2] + std::min(c, int(az) - 2)});
    }
    return coords;
}

template <typename T> Matrix literalLoop(const voxelcopy::VtcGeometry& g, const T* data, const std::vector<int>& coords)
{
    const int n = int(coords.size() / 3);
    std::vector<int64_t> offsets(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        offsets[size_t(k)] = voxelcopy::voxelOffset(g, coords[3 * k], coords[3 * k + 1], coords[3 * k + 2], false);
    std::vector<float*> rows(static_cast<size_t>(n));
    for (float*& row : rows)
        row = static_cast<float*>(std::calloc(size_t(g.volumes), sizeof(float)));
    for (int t = 0; t < g.volumes; ++t)
        for (int k = 0; k < n; ++k)
            rows[size_t(k)][t] = static_cast<float>(data[offsets[size_t(k)] + t]);
    Matrix m = stats::from_raw(rows.data(), uint32_t(n), uint32_t(g.volumes));
    for (float* row : rows)
        std::free(row);
    return m;
}

template <typename T> void run(const char* label, bool int16)
{
    const voxelcopy::VtcGeometry g = geometry();
    const size_t elements = size_t(Volumes) * Dim[0] * Dim[1] * Dim[2];
    std::vector<T> data(elements);
    std::mt19937 rng(1);
    for (size_t i = 0; i < elements; ++i)
        data[i] = static_cast<T>(int(rng() % 20000) - 10000) / (int16 ? T(1) : T(8));
    const std::vector<int> coords = regionCoordinates();
    const size_t outputBytes = size_t(RegionVoxels) * Volumes * sizeof(float);
    const size_t hostBytes = elements * sizeof(T);

    // Peak memory of one copy, measured first so that nothing else has run yet.
    const long baseKb = statusKb("VmRSS:");
    const bool peakOk = resetPeak();
    voxelcopy::RegionCopy first = voxelcopy::copyRegion(g, data.data(), int16, coords.data(), RegionVoxels, false);
    const long peakKb = statusKb("VmHWM:");
    const Matrix reference = literalLoop(g, data.data(), coords);
    const bool identical = first.skipped == 0 && first.matrix.rows() == reference.rows() &&
                           std::memcmp(first.matrix.data(), reference.data(), outputBytes) == 0;
    first = voxelcopy::RegionCopy();

    std::vector<double> ours, literal, copy;
    for (int rep = 0; rep < 7; ++rep) {
        auto t0 = Clock::now();
        voxelcopy::RegionCopy r = voxelcopy::copyRegion(g, data.data(), int16, coords.data(), RegionVoxels, false);
        auto t1 = Clock::now();
        ours.push_back(seconds(t0, t1));

        t0 = Clock::now();
        std::unique_ptr<char[]> target(new char[outputBytes]);
        std::memcpy(target.get(), data.data(), std::min(outputBytes, hostBytes));
        t1 = Clock::now();
        copy.push_back(seconds(t0, t1));
        if (target[12345] == 1 && r.matrix(0, 0) == 1.5f)
            std::puts(""); // keeps both results alive
        if (rep < 3) {
            t0 = Clock::now();
            const Matrix m = literalLoop(g, data.data(), coords);
            t1 = Clock::now();
            literal.push_back(seconds(t0, t1));
        }
    }
    const double mOurs = median(ours), mLiteral = median(literal), mCopy = median(copy);
    std::printf("%s: %d voxels x %d volumes, host data %.0f MB, output %.0f MB\n", label, RegionVoxels, Volumes,
                hostBytes / 1e6, outputBytes / 1e6);
    std::printf("  region copy      median %8.1f ms\n", mOurs * 1e3);
    std::printf("  literal loop     median %8.1f ms   -> copy is %.1fx faster (goal >= 5x)\n", mLiteral * 1e3,
                mLiteral / mOurs);
    std::printf("  memcpy, same out median %8.1f ms   -> copy takes %.2fx memcpy (goal <= 3x)\n", mCopy * 1e3,
                mOurs / mCopy);
    if (peakOk && baseKb > 0 && peakKb > 0) {
        const double peak = double(peakKb) * 1024.0;
        const double budget = double(hostBytes + outputBytes);
        // The baseline already holds the host data (and the code, the heap, ...); what the
        // copy adds on top of it is compared with the output it must produce.
        const double added = double(peakKb - baseKb) * 1024.0;
        std::printf("  peak memory %.0f MB vs host data + output %.0f MB: %+.1f%% (goal <= +5%%); "
                    "copy added %.1f MB for %.1f MB of output\n",
                    peak / 1e6, budget / 1e6, (peak / budget - 1.0) * 100.0, added / 1e6, outputBytes / 1e6);
    } else {
        std::printf("  peak memory: not measurable here\n");
    }
    std::printf("  bit-identical to the literal loop: %s\n", identical ? "yes" : "NO");
}

} // namespace

int main()
{
    run<float>("float32", false);
    run<int16_t>("int16", true);
    return 0;
}
