#pragma once
// Spectral Euclidean distances between subjects' connectivity matrices.
#include <Eigen/Core>

#include <vector>

namespace groupstats {

// Each matrix (n x n, all the same n) is cleaned as the plug-in's treatment does (diagonal set to 0,
// exactly symmetric: (M + M^T) / 2); its spectrum is the eigenvalues in descending order. Distance
// (i, j) is the Euclidean norm of the difference of the spectra of i and j: a symmetric matrix with a
// zero diagonal. A matrix with a non-finite entry has NaN distances to every other.
Eigen::MatrixXd spectralDistances(const std::vector<Eigen::MatrixXd>& matrices);

} // namespace groupstats
