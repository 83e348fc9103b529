#pragma once

// Inner loops of the shortest-path measures on a dense, row-major float distance buffer.
// Rows are padded to a multiple of kLanes floats with +inf, so the loops run over whole vectors.
// Every entry is >= 0 or +inf, so no NaN can arise and min/add need no special cases.
// The AVX2 versions are chosen at run time; the library itself is built for the baseline x86-64
// instruction set so that Eigen's memory layout matches the callers'.

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace lumetra::detail {

constexpr int kLanes = 16;
constexpr float kInf = std::numeric_limits<float>::infinity();

inline int paddedStride(int m)
{
    return (m + kLanes - 1) / kLanes * kLanes;
}

template <typename T> struct AlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t kAlign{64};
    AlignedAllocator() = default;
    template <typename U> AlignedAllocator(const AlignedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlign); }
    template <typename U> bool operator==(const AlignedAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const AlignedAllocator<U>&) const noexcept { return false; }
};

using FloatBuffer = std::vector<float, AlignedAllocator<float>>;

// Relaxes the listed rows of d through each pivot position in turn (Floyd-Warshall steps). Afterwards
// d[r][x] is the shortest distance whose intermediate vertices lie among these pivots and those applied
// before. Every pivot row must also be listed in `rows` or already be final for the pivots.
void relaxThrough(float* d, int stride, const int* rows, int nRows, const int* pivots, int nPivots);

// sum_x c[x] / row[x] over `stride` entries (c is zero and row +inf in the padding), accumulated in
// float lanes and reduced in double.
double weightedInverseSum(const float* row, const float* c, int stride);

} // namespace lumetra::detail
