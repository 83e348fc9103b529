#include "pathkernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMETRA_X86 1
#endif

// Pivots are applied in blocks: the block's own rows are first brought up to date among themselves
// (plain Floyd-Warshall on those rows), then every other row takes all pivots of the block in one pass
// while it sits in L1. That gives the same distances as one pivot at a time.

namespace lumetra::detail {
namespace {

constexpr int kBlock = 8;

struct Block
{
    const float* rows[kBlock];
    float a[kBlock];
};

// Distances from `row` to the block's pivots. The pivot rows are final for the whole block, so the
// shortest path to x through the block is min over t of d(row, k_t) + d(k_t, x) with k_t the first
// block vertex on it; the distance to that first pivot needs no other block vertex.
inline bool pivotDistances(const float* row, const int* k, int nb, Block& b)
{
    bool any = false;
    for (int t = 0; t < kBlock; ++t) {
        b.a[t] = t < nb ? row[k[t]] : kInf;
        any = any || b.a[t] < kInf;
    }
    return any;
}

void minAddScalar(float* row, const Block& b, int stride)
{
    for (int x = 0; x < stride; ++x) {
        float v = row[x];
        for (int t = 0; t < kBlock; ++t)
            v = std::min(v, b.a[t] + b.rows[t][x]);
        row[x] = v;
    }
}

double inverseSumScalar(const float* row, const float* c, int stride)
{
    double s = 0.0;
    for (int x = 0; x < stride; ++x)
        s += c[x] / row[x];
    return s;
}

#ifdef LUMETRA_X86
void minAddSse(float* row, const Block& b, int stride)
{
    __m128 a[kBlock];
    for (int t = 0; t < kBlock; ++t)
        a[t] = _mm_set1_ps(b.a[t]);
    for (int x = 0; x < stride; x += 4) {
        __m128 v = _mm_loadu_ps(row + x);
        for (int t = 0; t < kBlock; ++t)
            v = _mm_min_ps(v, _mm_add_ps(a[t], _mm_loadu_ps(b.rows[t] + x)));
        _mm_storeu_ps(row + x, v);
    }
}

double inverseSumSse(const float* row, const float* c, int stride)
{
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    for (int x = 0; x < stride; x += 8) {
        acc0 = _mm_add_ps(acc0, _mm_div_ps(_mm_loadu_ps(c + x), _mm_loadu_ps(row + x)));
        acc1 = _mm_add_ps(acc1, _mm_div_ps(_mm_loadu_ps(c + x + 4), _mm_loadu_ps(row + x + 4)));
    }
    alignas(16) float lanes[8];
    _mm_store_ps(lanes, acc0);
    _mm_store_ps(lanes + 4, acc1);
    double s = 0.0;
    for (float l : lanes)
        s += l;
    return s;
}

__attribute__((target("avx2"))) void minAddAvx2(float* row, const Block& b, int stride)
{
    __m256 a[kBlock];
    for (int t = 0; t < kBlock; ++t)
        a[t] = _mm256_set1_ps(b.a[t]);
    for (int x = 0; x < stride; x += 8) {
        __m256 v = _mm256_loadu_ps(row + x);
        for (int t = 0; t < kBlock; ++t)
            v = _mm256_min_ps(v, _mm256_add_ps(a[t], _mm256_loadu_ps(b.rows[t] + x)));
        _mm256_storeu_ps(row + x, v);
    }
}

__attribute__((target("avx2"))) double inverseSumAvx2(const float* row, const float* c, int stride)
{
    __m256 acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps();
    for (int x = 0; x < stride; x += 16) {
        acc0 = _mm256_add_ps(acc0, _mm256_div_ps(_mm256_loadu_ps(c + x), _mm256_loadu_ps(row + x)));
        acc1 = _mm256_add_ps(acc1, _mm256_div_ps(_mm256_loadu_ps(c + x + 8), _mm256_loadu_ps(row + x + 8)));
    }
    alignas(32) float lanes[16];
    _mm256_store_ps(lanes, acc0);
    _mm256_store_ps(lanes + 8, acc1);
    double s = 0.0;
    for (float l : lanes)
        s += l;
    return s;
}
#endif

using MinAddFn = void (*)(float*, const Block&, int);
using InverseSumFn = double (*)(const float*, const float*, int);

struct Kernels
{
    MinAddFn minAdd = minAddScalar;
    InverseSumFn inverseSum = inverseSumScalar;
    Kernels()
    {
#ifdef LUMETRA_X86
        minAdd = minAddSse;
        inverseSum = inverseSumSse;
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            minAdd = minAddAvx2;
            inverseSum = inverseSumAvx2;
        }
#endif
    }
};

const Kernels& kernels()
{
    static const Kernels k;
    return k;
}

} // namespace

void relaxThrough(float* d, int stride, const int* rows, int nRows, const int* pivots, int nPivots)
{
    const MinAddFn minAdd = kernels().minAdd;
    for (int p0 = 0; p0 < nPivots; p0 += kBlock) {
        const int nb = std::min(kBlock, nPivots - p0);
        const int* k = pivots + p0;
        Block b;
        for (int t = 0; t < kBlock; ++t)
            b.rows[t] = d + static_cast<std::ptrdiff_t>(k[t < nb ? t : 0]) * stride;

        // The block's own rows, one pivot at a time (plain Floyd-Warshall restricted to these rows).
        for (int t = 0; t < nb; ++t) {
            for (int s = 0; s < nb; ++s) {
                float* row = d + static_cast<std::ptrdiff_t>(k[s]) * stride;
                const float a = row[k[t]];
                if (s == t || !(a < kInf))
                    continue;
                const float* pr = b.rows[t];
                for (int x = 0; x < stride; ++x)
                    row[x] = std::min(row[x], a + pr[x]);
            }
        }

        for (int r = 0; r < nRows; ++r) {
            const int ri = rows[r];
            if (std::find(k, k + nb, ri) != k + nb)
                continue;
            float* row = d + static_cast<std::ptrdiff_t>(ri) * stride;
            if (pivotDistances(row, k, nb, b))
                minAdd(row, b, stride);
        }
    }
}

double weightedInverseSum(const float* row, const float* c, int stride)
{
    return kernels().inverseSum(row, c, stride);
}

} // namespace lumetra::detail
