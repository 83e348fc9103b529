#include "regionaverages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace engine {

namespace {

constexpr int kLanes = 8;

// Up to eight consecutive voxels (along x, usually) of one region. Atlases are made of compact
// regions whose rows are a few voxels long, so a variable-length loop per row would spend its
// time on mispredicted branches; a fixed block of eight lanes, those past `length` masked out,
// costs the same for every row and no branch at all.
struct Block
{
    int64_t start;
    int32_t column;
    int16_t length;
    int16_t padded; // the eight lanes lie within the volume (else summed one by one)
};

// Blocks in voxel order; none crosses a multiple of `partVoxels`, so each lies within one part
// of a volume as it is read.
std::vector<Block> makeBlocks(const LabelImage& labels, const std::unordered_map<int32_t, int32_t>& columnOf,
                              int64_t partVoxels, std::vector<int64_t>& voxelCounts)
{
    std::vector<Block> blocks;
    const int64_t n = labels.voxelCount();
    int64_t i = 0;
    while (i < n) {
        const int32_t label = labels.labels[static_cast<size_t>(i)];
        const auto it = columnOf.find(label);
        if (it == columnOf.end()) {
            ++i;
            continue;
        }
        const int64_t partEnd = std::min(n, (i / partVoxels + 1) * partVoxels);
        int64_t end = i + 1;
        while (end < partEnd && end - i < kLanes && labels.labels[static_cast<size_t>(end)] == label) {
            ++end;
        }
        blocks.push_back({i, it->second, static_cast<int16_t>(end - i), static_cast<int16_t>(i + kLanes <= n)});
        voxelCounts[static_cast<size_t>(it->second)] += end - i;
        i = end;
    }
    return blocks;
}

// Two doubles in one SSE2 register (GCC and Clang vector extensions), and its bits.
using Pair = double __attribute__((vector_size(16)));
using PairBits = long long __attribute__((vector_size(16)));

template <typename T> inline Pair pairAt(const T* p)
{
    return Pair{static_cast<double>(p[0]), static_cast<double>(p[1])};
}

// kMasks.m[length][k]: all ones in lanes 2k and 2k + 1 when they are among the first `length`.
// A mask is applied with a bitwise and, so a masked lane adds exactly 0 even if it holds NaN.
struct Masks
{
    PairBits m[kLanes + 1][kLanes / 2];
    Masks()
    {
        for (int length = 0; length <= kLanes; ++length) {
            for (int k = 0; k < kLanes / 2; ++k) {
                m[length][k] = PairBits{2 * k < length ? -1LL : 0LL, 2 * k + 1 < length ? -1LL : 0LL};
            }
        }
    }
};
const Masks kMasks;

template <typename T> inline double blockSum(const T* p, const Block& b)
{
    if (!b.padded) {
        double s = 0;
        for (int i = 0; i < b.length; ++i) {
            s += static_cast<double>(p[i]);
        }
        return s;
    }
    const PairBits* m = kMasks.m[b.length];
    const Pair a = reinterpret_cast<Pair>(reinterpret_cast<PairBits>(pairAt(p)) & m[0]) +
                   reinterpret_cast<Pair>(reinterpret_cast<PairBits>(pairAt(p + 2)) & m[1]);
    const Pair c = reinterpret_cast<Pair>(reinterpret_cast<PairBits>(pairAt(p + 4)) & m[2]) +
                   reinterpret_cast<Pair>(reinterpret_cast<PairBits>(pairAt(p + 6)) & m[3]);
    const Pair s = a + c;
    return s[0] + s[1];
}

template <typename T> void accumulate(const T* values, const Block* begin, const Block* end, double* sums)
{
    for (const Block* b = begin; b != end; ++b) {
        sums[b->column] += blockSum(values + b->start, *b);
    }
}

// A region whose sum came out non-finite holds a NaN or infinite sample in this volume:
// sum it again leaving those out, and count them.
template <typename T>
void resumFinite(const T* values, const std::vector<Block>& blocks, const std::vector<int32_t>& blocksOfColumn,
                 const std::vector<size_t>& columnStart, int32_t column, double& sum, int64_t& skipped)
{
    sum = 0;
    for (size_t k = columnStart[static_cast<size_t>(column)]; k < columnStart[static_cast<size_t>(column) + 1]; ++k) {
        const Block& b = blocks[static_cast<size_t>(blocksOfColumn[k])];
        for (int i = 0; i < b.length; ++i) {
            const T v = values[b.start + i];
            if (std::isfinite(static_cast<double>(v))) {
                sum += static_cast<double>(v);
            } else {
                ++skipped;
            }
        }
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
    const std::vector<Block> blocks = makeBlocks(labels, columnOf, reader.partVoxels(), out.voxelCounts);
    out.missing.resize(regions);
    for (size_t c = 0; c < regions; ++c) {
        out.missing[c] = out.voxelCounts[c] == 0;
    }
    // The blocks of each column, for the rare volume that needs a region summed again.
    std::vector<size_t> columnStart(regions + 1, 0);
    for (const Block& b : blocks) {
        ++columnStart[static_cast<size_t>(b.column) + 1];
    }
    for (size_t c = 0; c < regions; ++c) {
        columnStart[c + 1] += columnStart[c];
    }
    std::vector<int32_t> blocksOfColumn(blocks.size());
    {
        std::vector<size_t> fill(columnStart.begin(), columnStart.end() - 1);
        for (size_t k = 0; k < blocks.size(); ++k) {
            blocksOfColumn[fill[static_cast<size_t>(blocks[k].column)]++] = static_cast<int32_t>(k);
        }
    }

    const int64_t volumes = h.volumes();
    out.series.resize(static_cast<Eigen::Index>(volumes), static_cast<Eigen::Index>(regions));
    const bool scaled = h.hasScaling();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> sums(regions);
    reader.rewind();
    for (int64_t t = 0; t < volumes; ++t) {
        std::fill(sums.begin(), sums.end(), 0.0);
        // Each part is summed as soon as it is read, while it is still in cache.
        const Block* next = blocks.data();
        const Block* const last = blocks.data() + blocks.size();
        const auto onPart = [&](int64_t first, int64_t count) {
            const Block* end = next;
            while (end != last && end->start < first + count) {
                ++end;
            }
            visitStoredType(h.datatype, reader.rawVolume(),
                            [&](auto* values) { accumulate(values, next, end, sums.data()); });
            next = end;
        };
        if (!reader.nextVolume(onPart)) {
            throw NiftiError(reader.path() + ": ended before volume " + std::to_string(t + 1));
        }
        for (size_t c = 0; c < regions; ++c) {
            int64_t skipped = 0;
            if (!std::isfinite(sums[c])) {
                visitStoredType(h.datatype, reader.rawVolume(), [&](auto* values) {
                    resumFinite(values, blocks, blocksOfColumn, columnStart, static_cast<int32_t>(c), sums[c], skipped);
                });
            }
            const int64_t used = out.voxelCounts[c] - skipped;
            double mean = used > 0 ? sums[c] / static_cast<double>(used) : nan;
            // Scaling is affine, so scaling the mean equals the mean of the scaled samples.
            if (scaled) {
                mean = h.sclSlope * mean + h.sclInter;
            }
            out.series(static_cast<Eigen::Index>(t), static_cast<Eigen::Index>(c)) = mean;
            out.nonFiniteSamples[c] += skipped;
        }
        if (progress) {
            progress(t + 1, volumes);
        }
    }
    return out;
}

} // namespace engine
