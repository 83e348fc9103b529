/*
 * Computes PERMANOVA's pseudo-F from squared distances, with a p-value from random relabellings. A
 * grouping is an order of subjects cut into consecutive blocks of the group sizes. This lets the
 * observed grouping and every shuffled order use the same withinSquares sum, and shuffling the
 * order keeps each group's size. Permutation k draws from its own stream and sets only reached[k];
 * the flags are counted once all threads have finished.
 */
#include "permanova.h"

#include "parallelfor.h"
#include "permutationstream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace groupstats {
namespace {

// Sum over the groups of (1 / n_g) * the squared distances within g, where group g is the block
// [offset_g, offset_g + n_g) of `order`.
double withinSquares(const Eigen::MatrixXd& d2, const std::vector<int>& order, const std::vector<int>& sizes)
{
    double total = 0.0;
    std::size_t offset = 0;
    for (int size : sizes) {
        double block = 0.0;
        // Each unordered pair within a block is visited once (j > i), matching the pairwise total
        // below.
        for (std::size_t i = offset; i < offset + static_cast<std::size_t>(size); ++i) {
            const double* column = d2.col(order[i]).data();
            for (std::size_t j = i + 1; j < offset + static_cast<std::size_t>(size); ++j)
                block += column[order[j]];
        }
        total += block / size;
        offset += static_cast<std::size_t>(size);
    }
    return total;
}

} // namespace

PermanovaResult permanova(const Eigen::Ref<const Eigen::MatrixXd>& distances, const std::vector<int>& group,
                          int permutations, std::uint64_t seed, int threads)
{
    const Eigen::Index n = distances.rows();
    if (distances.cols() != n || static_cast<Eigen::Index>(group.size()) != n)
        throw std::invalid_argument("distance matrix and grouping do not match");
    if (permutations < 0)
        throw std::invalid_argument("negative number of permutations");
    // The group count is the largest index plus 1, so an unused index below it leaves a zero size
    // and is rejected.
    const int groups = group.empty() ? 0 : *std::max_element(group.begin(), group.end()) + 1;
    std::vector<int> sizes(static_cast<std::size_t>(std::max(groups, 0)), 0);
    for (int g : group) {
        if (g < 0)
            throw std::invalid_argument("negative group index");
        ++sizes[static_cast<std::size_t>(g)];
    }
    if (groups < 2 || std::find(sizes.begin(), sizes.end(), 0) != sizes.end() || n <= groups)
        throw std::invalid_argument("PERMANOVA needs two or more non-empty groups and more subjects than groups");

    PermanovaResult result;
    result.permutations = permutations;
    const Eigen::MatrixXd d2 = distances.cwiseAbs2();
    // Any non-finite distance makes F and p NaN, and no permutations run.
    if (!d2.allFinite()) {
        result.pseudoF = result.p = std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    double upperSum = 0.0;
    for (Eigen::Index j = 1; j < n; ++j)
        upperSum += d2.col(j).head(j).sum();
    // SS_T is the sum of squared distances over pairs i < j, divided by N.
    const double totalSquares = upperSum / static_cast<double>(n);
    const double a = groups;
    const double dn = static_cast<double>(n);
    // A within of 0 gives +infinity when the total is positive, and NaN when every distance is 0.
    auto pseudoF = [&](double within) { return ((totalSquares - within) / (a - 1.0)) / (within / (dn - a)); };

    // The observed grouping as blocks of an order.
    std::vector<int> observedOrder;
    // Lists group 0's subjects in index order, then group 1's, and so on, matching the block
    // layout of sizes.
    for (int g = 0; g < groups; ++g)
        for (Eigen::Index i = 0; i < n; ++i)
            if (group[static_cast<std::size_t>(i)] == g)
                observedOrder.push_back(static_cast<int>(i));
    const double observedWithin = withinSquares(d2, observedOrder, sizes);
    result.pseudoF = pseudoF(observedWithin);
    // A NaN F skips the permutations. Otherwise an infinite F serves as its own bar, and a finite
    // one is lowered by a relative 1e-9: F = 4 gives a bar of 4 - 4e-9.
    if (std::isnan(result.pseudoF)) {
        result.p = std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    // Permuted F values equal to the observed one up to rounding (the same partition reached through
    // another order of the sums) must count as reaching it.
    const double bar = std::isinf(result.pseudoF) ? result.pseudoF : result.pseudoF - 1e-9 * std::fabs(result.pseudoF);

    // One flag per permutation, so the threads write separate elements instead of sharing a
    // counter.
    std::vector<char> reached(static_cast<std::size_t>(permutations), 0);
    parallelFor(permutations, threads, [&](int begin, int end) {
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int k = begin; k < end; ++k) {
            for (Eigen::Index i = 0; i < n; ++i)
                order[static_cast<std::size_t>(i)] = static_cast<int>(i);
            // The stream is seeded by k, so each permutation's order does not depend on the thread
            // count.
            PermutationStream stream(seed, permanovaPurpose, static_cast<std::uint64_t>(k));
            stream.shuffle(order);
            reached[static_cast<std::size_t>(k)] = pseudoF(withinSquares(d2, order, sizes)) >= bar ? 1 : 0;
        }
    });
    result.exceedances = static_cast<int>(std::count(reached.begin(), reached.end(), 1));
    // For example, 999 permutations with 49 reaching the bar give p = 50 / 1000 = 0.05.
    result.p = (1.0 + result.exceedances) / (1.0 + permutations);
    return result;
}

} // namespace groupstats
