/*
 * Runs one pooled-variance two-sample t test per column of a subjects x features matrix, taking
 * the two samples as lists of row indices. twoSampleT first checks the index lists with
 * checkGroups. It then computes each column's two means and pooled standard deviation, and passes
 * the t value to twoSidedP for a Student's t p value. fisherZ is a separate helper that shares no
 * state with the test.
 */
#include "twosample.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

namespace groupstats {

void checkGroups(Eigen::Index rows, const std::vector<int>& groupA, const std::vector<int>& groupB)
{
    // Two rows per group keep df = nA + nB - 2 at 2 or more, so twoSidedP never gets df = 0 from
    // twoSampleT.
    if (groupA.size() < 2 || groupB.size() < 2)
        throw std::invalid_argument("each group needs at least two subjects");
    // One set spans both groups. A row repeated inside one group is rejected just like a row
    // shared by both: with A = {0, 1} and B = {1, 2}, the walk through B throws at row 1.
    std::set<int> seen;
    for (const std::vector<int>* g : {&groupA, &groupB})
        for (int r : *g) {
            if (r < 0 || r >= rows)
                throw std::invalid_argument("subject row " + std::to_string(r) + " out of range");
            if (!seen.insert(r).second)
                throw std::invalid_argument("subject row " + std::to_string(r) + " used twice");
        }
}

double twoSidedP(double t, double df)
{
    // A df that is zero, negative or NaN fails the test !(df > 0) and gets NaN.
    if (std::isnan(t) || !(df > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // The upper tail at an infinite |t| is zero, so the p value is zero without asking the
    // distribution.
    if (std::isinf(t))
        return 0.0;
    const boost::math::students_t dist(df);
    // Twice the upper tail beyond |t|; min caps rounding above 1. At t = 0 the tail is 0.5, which
    // gives p = 1.
    return std::min(1.0, 2.0 * boost::math::cdf(boost::math::complement(dist, std::fabs(t))));
}

double fisherZ(double r)
{
    // A perfect correlation r = 1 becomes 1 - 1e-7, and atanh of that is about 8.41 instead of
    // infinity. std::clamp returns a NaN input unchanged, because every comparison with NaN is
    // false.
    constexpr double limit = 1.0 - 1e-7;
    return std::atanh(std::clamp(r, -limit, limit));
}

TwoSampleResult twoSampleT(const Eigen::Ref<const Eigen::MatrixXd>& data, const std::vector<int>& groupA,
                           const std::vector<int>& groupB)
{
    checkGroups(data.rows(), groupA, groupB);
    const Eigen::Index m = data.cols();
    const double nA = static_cast<double>(groupA.size());
    const double nB = static_cast<double>(groupB.size());
    // For 3 and 4 subjects, df = 5 and scale = sqrt(1/3 + 1/4), about 0.764.
    const double df = nA + nB - 2.0;
    const double scale = std::sqrt(1.0 / nA + 1.0 / nB);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    TwoSampleResult r{Eigen::VectorXd(m), Eigen::VectorXd(m), Eigen::VectorXd(m), Eigen::VectorXd(m)};
    for (Eigen::Index f = 0; f < m; ++f) {
        // Two passes (mean, then squared deviations): no cancellation for large, nearly equal values.
        auto mean = [&](const std::vector<int>& g) {
            double s = 0.0;
            for (int row : g)
                s += data(row, f);
            return s / static_cast<double>(g.size());
        };
        auto squares = [&](const std::vector<int>& g, double mu) {
            double s = 0.0;
            for (int row : g) {
                const double d = data(row, f) - mu;
                s += d * d;
            }
            return s;
        };
        const double muA = mean(groupA);
        const double muB = mean(groupB);
        // Any NaN or infinity in a group's rows makes that group's sum, and so its mean,
        // non-finite. That single test catches every non-finite input of the column.
        if (!std::isfinite(muA) || !std::isfinite(muB)) {
            r.meanA(f) = r.meanB(f) = r.t(f) = r.p(f) = nan;
            continue;
        }
        const double pooled = (squares(groupA, muA) + squares(groupB, muB)) / df;
        const double denominator = std::sqrt(pooled) * scale;
        r.meanA(f) = muA;
        r.meanB(f) = muB;
        // Zero spread in both groups gives a zero denominator. t is then set to 0 rather than
        // divided, which makes p = 1.
        r.t(f) = denominator > 0.0 ? (muA - muB) / denominator : 0.0;
        r.p(f) = twoSidedP(r.t(f), df);
    }
    return r;
}

} // namespace groupstats
