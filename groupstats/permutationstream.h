#pragma once
// Random label orders that do not depend on how the permutations are spread over threads: every
// permutation k draws from its own stream, derived from (seed, purpose, k). The generator and the
// bounded draws are written out here rather than taken from <random>, whose distributions differ
// between standard libraries, so a seed names the same permutations on every build.
#include <cstdint>
#include <vector>

namespace groupstats {

// Purposes of the streams drawn by the tests of this library.
constexpr std::uint64_t nbsPurpose = 0x4e4253;       // network-based statistic
constexpr std::uint64_t permanovaPurpose = 0x504552; // PERMANOVA

class PermutationStream
{
public:
    // `purpose` separates the streams of different tests run with the same seed.
    PermutationStream(std::uint64_t seed, std::uint64_t purpose, std::uint64_t permutation);

    std::uint64_t next();
    // Uniform in [0, bound), bound > 0, without modulo bias.
    std::uint32_t below(std::uint32_t bound);

    // Uniform random order of `values` (Fisher-Yates).
    void shuffle(std::vector<int>& values);
    // Moves a uniform random subset of size k to the front of `values` (partial Fisher-Yates).
    void chooseFront(std::vector<int>& values, int k);

private:
    std::uint64_t m_state;
};

} // namespace groupstats
