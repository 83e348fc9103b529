/*
 * Produces reproducible random draws. The splitmix step advances a 64-bit state, and the
 * constructor derives that state from seed, purpose and permutation index. Bounded integers come
 * from multiply-and-reject, and both shuffles are built on those bounded draws.
 */
#include "permutationstream.h"

#include <utility>

namespace groupstats {
namespace {

// Adds a fixed increment to state and returns a bit-mixed copy of the new value.
std::uint64_t splitmix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

PermutationStream::PermutationStream(std::uint64_t seed, std::uint64_t purpose, std::uint64_t permutation)
{
    // Mixing each part through the generator keeps neighbouring seeds and permutations unrelated.
    std::uint64_t s = seed;
    std::uint64_t mixed = splitmix(s);
    s = mixed ^ purpose;
    mixed = splitmix(s);
    s = mixed ^ permutation;
    m_state = splitmix(s);
}

std::uint64_t PermutationStream::next()
{
    return splitmix(m_state);
}

std::uint32_t PermutationStream::below(std::uint32_t bound)
{
    // Lemire's multiply-and-reject on the upper 32 bits of each draw.
    std::uint64_t product = (next() >> 32) * bound;
    auto low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        // floor is 2^32 mod bound, computed in 32-bit arithmetic, and the modulo runs only when
        // low < bound. For bound = 3, floor is 1, so only low = 0 is redrawn.
        const std::uint32_t floor = static_cast<std::uint32_t>(-bound) % bound;
        while (low < floor) {
            product = (next() >> 32) * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

void PermutationStream::shuffle(std::vector<int>& values)
{
    // Walks down from the last position, swapping each with a uniform position at or before it.
    // Vectors of size 0 or 1 are left unchanged.
    for (std::size_t i = values.size(); i > 1; --i) {
        const std::uint32_t j = below(static_cast<std::uint32_t>(i));
        std::swap(values[i - 1], values[j]);
    }
}

void PermutationStream::chooseFront(std::vector<int>& values, int k)
{
    const auto n = static_cast<std::uint32_t>(values.size());
    // The last position has only one choice, so the loop stops before it. A k of n or more
    // reorders the whole vector.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(k) && i + 1 < n; ++i) {
        const std::uint32_t j = i + below(n - i);
        std::swap(values[i], values[j]);
    }
}

} // namespace groupstats
