#pragma once

// The numeric types every layer shares. One variable per row, one time point per
// column; all numerical work is single precision.

#include <Eigen/Dense>

#include <vector>

using Matrix = Eigen::MatrixXf;
using MatrixI = Eigen::MatrixXi;
// One matrix per protocol interval in ascending onset order, or one for the whole run.
using MatrixList = std::vector<Matrix>;
