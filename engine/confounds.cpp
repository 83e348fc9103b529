/*
 * Reads a confounds table and returns the requested columns as a T x C double matrix. It checks
 * the row count against the run before looking up any column.
 */
#include "confounds.h"

#include "tsv.h"

#include <stdexcept>

namespace engine {

Eigen::MatrixXd readConfounds(const std::string& path, const std::vector<std::string>& columns, int volumes)
{
    const TsvTable table = readTsv(path);
    if (static_cast<int>(table.rows.size()) != volumes)
        throw std::runtime_error(path + ": " + std::to_string(table.rows.size()) + " rows for a run of " +
                                 std::to_string(volumes) + " volumes");
    Eigen::MatrixXd out(volumes, static_cast<Eigen::Index>(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int column = table.column(columns[c]);
        if (column < 0)
            throw std::runtime_error(path + ": no column \"" + columns[c] + "\"");
        for (int t = 0; t < volumes; ++t)
            out(t, static_cast<Eigen::Index>(c)) =
                parseCell(table.rows[t][column], path + " row " + std::to_string(t + 1) + " " + columns[c]);
    }
    return out;
}

} // namespace engine
