#pragma once
// Tangent-space projection of covariance matrices (Varoquaux et al. 2010) at their geometric mean.
#include <Eigen/Core>

#include <vector>

namespace groupstats {

struct TangentSpace
{
    Eigen::MatrixXd reference;             // geometric mean G (affine-invariant metric)
    std::vector<Eigen::MatrixXd> tangents; // log(G^-1/2 C_i G^-1/2), symmetric
    int iterations = 0;                    // accepted updates of the reference
    double residual = 0.0;                 // Frobenius norm of the mean tangent matrix at G
    bool converged = false;                // residual < 1e-7 within 100 updates
};

// Smallest eigenvalue of the symmetric part; NaN for a matrix with a non-finite entry. A covariance
// is usable when this is > 0.
double smallestEigenvalue(const Eigen::Ref<const Eigen::MatrixXd>& m);

// The matrices must be square, of one size, finite and positive definite (std::invalid_argument
// naming the index otherwise); at least one. Each is symmetrised first.
TangentSpace tangentSpace(const std::vector<Eigen::MatrixXd>& covariances);

} // namespace groupstats
