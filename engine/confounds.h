#pragma once
// The named columns of a run's confounds table.
#include <Eigen/Core>

#include <string>
#include <vector>

namespace engine {

// T x C, one column per name in the given order, NaN for "n/a". A missing column, a row count
// other than `volumes` or a cell that is not a number throws std::runtime_error naming the file.
Eigen::MatrixXd readConfounds(const std::string& path, const std::vector<std::string>& columns, int volumes);

} // namespace engine
