#pragma once
// Network-based statistic (Zalesky et al. 2010): connected components of the edges whose two-sample t
// exceeds a threshold, with family-wise p-values from the largest component of label permutations.
#include <Eigen/Core>

#include <cstdint>
#include <utility>
#include <vector>

namespace groupstats {

enum class Tail { Both, Left, Right };

struct NbsSettings
{
    double threshold = 3.0;
    Tail tail = Tail::Both;
    int permutations = 5000;
    std::uint64_t seed = 0;
    int threads = 1;
};

struct NbsComponent
{
    std::vector<int> edges; // edge indices (edge order), ascending
    std::vector<int> nodes; // ascending
    int size = 0;           // number of edges
    int exceedances = 0;    // permutations whose largest component has >= size edges
    double p = 1.0;         // (1 + exceedances) / (1 + permutations)
};

struct NbsResult
{
    Eigen::VectorXd t;                    // observed t per edge
    std::vector<NbsComponent> components; // largest first; ties by lowest edge index
    std::vector<int> componentOfEdge;     // index into components, -1 for an edge in none
    std::vector<int> nullMaxSize;         // largest component size of each permutation
};

// `edgeValues` is subjects x edges (edge order of a `nodes`-node network; see edgeindex.h). Rows
// `groupA` and `groupB` are the samples, as for twoSampleT. Edges with a non-finite value are never
// suprathreshold. The permutations reassign the group labels among the rows of both groups; the same
// seed gives the same result for every thread count.
NbsResult networkBasedStatistic(const Eigen::Ref<const Eigen::MatrixXd>& edgeValues, int nodes,
                                const std::vector<int>& groupA, const std::vector<int>& groupB,
                                const NbsSettings& settings);

// Whether t counts as suprathreshold for the tail.
inline bool suprathreshold(double t, double threshold, Tail tail)
{
    switch (tail) {
    case Tail::Right: return t > threshold;
    case Tail::Left: return -t > threshold;
    case Tail::Both: return t > threshold || -t > threshold;
    }
    return false;
}

} // namespace groupstats
