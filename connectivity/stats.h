#pragma once

// Numerical kernels: raw per-voxel time courses to a Matrix, and the connectivity
// measures. One variable per row, one observation (volume) per column; everything in
// single precision. Degenerate input yields NaN or infinity, which travel on unchanged.

#include "matrixtypes.h"

#include <cstdint>

namespace stats {

// rows x cols matrix with element (r, c) = raw[r][c]. The caller keeps the arrays.
Matrix from_raw(const float* const* raw, uint32_t rows, uint32_t cols);

// Per column, over all rows: mean, and sample standard deviation (R - 1).
Eigen::VectorXf mean(const Matrix& m);
Eigen::VectorXf stddev(const Matrix& m);

// R x R Pearson correlation between rows. Every ordered pair is computed on its own,
// so the diagonal is 1 only up to rounding and a constant row gives NaN.
Matrix corr(const Matrix& m);
// R x R sample covariance (T - 1) between rows.
Matrix cov(const Matrix& m);
// R x R partial correlation from the inverse of corr(); the diagonal comes out as -1.
Matrix partial_corr(const Matrix& m);

} // namespace stats
