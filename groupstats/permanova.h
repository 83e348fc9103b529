#pragma once
// PERMANOVA (Anderson 2001): pseudo-F of a grouping on a distance matrix, p from label permutations.
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace groupstats {

struct PermanovaResult
{
    double pseudoF = 0.0; // (SS_A / (a - 1)) / (SS_W / (N - a)); NaN when undefined
    double p = 1.0;       // (1 + exceedances) / (1 + permutations); NaN when F is
    int exceedances = 0;  // permuted F >= F (within a relative 1e-9)
    int permutations = 0;
};

// `distances` is N x N and symmetric; `group[i]` in [0, a) is subject i's group, with a >= 2 groups,
// none empty, and N > a (std::invalid_argument otherwise). A non-finite distance makes F NaN.
PermanovaResult permanova(const Eigen::Ref<const Eigen::MatrixXd>& distances, const std::vector<int>& group,
                          int permutations, std::uint64_t seed, int threads);

} // namespace groupstats
