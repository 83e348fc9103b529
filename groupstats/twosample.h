#pragma once
// Two-sample Student t test with pooled variance, one test per column of a subjects x features matrix.
#include <Eigen/Core>

#include <vector>

namespace groupstats {

struct TwoSampleResult
{
    Eigen::VectorXd meanA;
    Eigen::VectorXd meanB;
    Eigen::VectorXd t; // (mean A - mean B) / (s_p sqrt(1/nA + 1/nB)); 0 where s_p = 0
    Eigen::VectorXd p; // two-sided, Student's t with nA + nB - 2 degrees of freedom
};

// Rows `groupA` and `groupB` of `data` are the two samples (each at least two rows, no row in both;
// std::invalid_argument otherwise). A feature with a non-finite value in any of those rows gets NaN
// means, t and p.
TwoSampleResult twoSampleT(const Eigen::Ref<const Eigen::MatrixXd>& data, const std::vector<int>& groupA,
                           const std::vector<int>& groupB);

// Throws std::invalid_argument unless both groups hold at least two distinct rows of [0, rows) and
// share none.
void checkGroups(Eigen::Index rows, const std::vector<int>& groupA, const std::vector<int>& groupB);

// Two-sided p of a t value with `df` degrees of freedom; NaN for a NaN t.
double twoSidedP(double t, double df);

// atanh(r) with |r| clipped to 1 - 1e-7, so a perfect correlation stays finite; NaN stays NaN.
double fisherZ(double r);

} // namespace groupstats
