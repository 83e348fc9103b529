#include "regionaverages.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

namespace engine {

namespace {

// A stretch of consecutive voxels (along x, usually) of one region: atlases are made of
// compact regions, so summing runs touches the volume in long contiguous reads.
struct Run
{
    int64_t start;
    int32_t length;
    int32_t column;
};

std::vector<Run> makeRuns(const LabelImage& labels, const std::unordered_map<int32_t, int32_t>& columnOf,
                          std::vector<int64_t>& voxelCounts)
{
    std::vector<Run> runs;
    const int64_t n = labels.voxelCount();
    int64_t i = 0;
    while (i < n) {
        const auto it = columnOf.find(labels.labels[static_cast<size_t>(i)]);
        if (it == columnOf.end()) {
            ++i;
            continue;
        }
        const int32_t label = labels.labels[static_cast<size_t>(i)];
        int64_t end = i + 1;
        while (end < n && labels.labels[static_cast<size_t>(end)] == label &&
               end - i < std::numeric_limits<int32_t>::max()) {
            ++end;
        }
        runs.push_back({i, static_cast<int32_t>(end - i), it->second});
        voxelCounts[static_cast<size_t>(it->second)] += end - i;
        i = end;
    }
    return runs;
}

// Four partial sums break the dependency chain of one accumulator (the loop is bound by add
// latency otherwise); the order differs from a plain loop only by round-off.
template <typename T> double sumRun(const T* p, int32_t n)
{
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        a0 += static_cast<double>(p[i]);
        a1 += static_cast<double>(p[i + 1]);
        a2 += static_cast<double>(p[i + 2]);
        a3 += static_cast<double>(p[i + 3]);
    }
    for (; i < n; ++i) {
        a0 += static_cast<double>(p[i]);
    }
    return (a0 + a1) + (a2 + a3);
}

template <typename T>
void accumulate(const T* values, const std::vector<Run>& runs, std::vector<double>& sums, std::vector<int64_t>& skipped)
{
    for (const Run& run : runs) {
        const T* p = values + run.start;
        const double s = sumRun(p, run.length);
        if constexpr (std::is_floating_point_v<T>) {
            // A finite sum means every sample was finite; only then is the slow path needed.
            if (!std::isfinite(s)) {
                double careful = 0;
                for (int32_t i = 0; i < run.length; ++i) {
                    if (std::isfinite(p[i])) {
                        careful += static_cast<double>(p[i]);
                    } else {
                        ++skipped[static_cast<size_t>(run.column)];
                    }
                }
                sums[static_cast<size_t>(run.column)] += careful;
                continue;
            }
        }
        sums[static_cast<size_t>(run.column)] += s;
    }
}

} // namespace

RegionAverages regionAverages(NiftiReader& reader, const LabelImage& labels, const std::vector<int32_t>& labelIndices,
                              const std::function<void(int64_t, int64_t)>& progress)
{
    const NiftiHeader& h = reader.header();
    if (labels.dim[0] != h.dim[0] || labels.dim[1] != h.dim[1] || labels.dim[2] != h.dim[2] ||
        static_cast<int64_t>(labels.labels.size()) != h.voxelsPerVolume()) {
        throw std::invalid_argument("label grid " + std::to_string(labels.dim[0]) + "x" +
                                    std::to_string(labels.dim[1]) + "x" + std::to_string(labels.dim[2]) +
                                    " differs from the grid of " + reader.path());
    }
    const size_t regions = labelIndices.size();
    std::unordered_map<int32_t, int32_t> columnOf;
    for (size_t c = 0; c < regions; ++c) {
        if (!columnOf.emplace(labelIndices[c], static_cast<int32_t>(c)).second) {
            throw std::invalid_argument("label " + std::to_string(labelIndices[c]) + " is asked for twice");
        }
    }

    RegionAverages out;
    out.labels = labelIndices;
    out.voxelCounts.assign(regions, 0);
    out.nonFiniteSamples.assign(regions, 0);
    const std::vector<Run> runs = makeRuns(labels, columnOf, out.voxelCounts);
    out.missing.resize(regions);
    for (size_t c = 0; c < regions; ++c) {
        out.missing[c] = out.voxelCounts[c] == 0;
    }

    const int64_t volumes = h.volumes();
    out.series.resize(static_cast<Eigen::Index>(volumes), static_cast<Eigen::Index>(regions));
    const bool scaled = h.hasScaling();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> sums(regions);
    std::vector<int64_t> skipped(regions);
    reader.rewind();
    for (int64_t t = 0; t < volumes; ++t) {
        if (!reader.nextVolume()) {
            throw NiftiError(reader.path() + ": ended before volume " + std::to_string(t + 1));
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(skipped.begin(), skipped.end(), 0);
        visitStoredType(h.datatype, reader.rawVolume(), [&](auto* values) { accumulate(values, runs, sums, skipped); });
        for (size_t c = 0; c < regions; ++c) {
            const int64_t used = out.voxelCounts[c] - skipped[c];
            double mean = used > 0 ? sums[c] / static_cast<double>(used) : nan;
            // Scaling is affine, so scaling the mean equals the mean of the scaled samples.
            if (scaled) {
                mean = h.sclSlope * mean + h.sclInter;
            }
            out.series(static_cast<Eigen::Index>(t), static_cast<Eigen::Index>(c)) = mean;
            out.nonFiniteSamples[c] += skipped[c];
        }
        if (progress) {
            progress(t + 1, volumes);
        }
    }
    return out;
}

} // namespace engine
