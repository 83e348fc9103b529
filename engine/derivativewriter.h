#pragma once
// Writing BIDS-derivative files: TSV tables with a header of region names, 9 significant
// digits and "n/a", one JSON sidecar per file, the dataset description. Every file is written
// under a temporary name in its folder and renamed when complete, so an interrupted run never
// leaves a half-written file under the final name.
#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// Writes `content` to `path` through a temporary file in the same folder and a rename;
// creates missing folders. Errors throw std::runtime_error naming the file.
void writeFileAtomically(const std::filesystem::path& path, const std::string& content);

// Square matrix, header = names; non-finite entries as "n/a".
std::string relmatTsv(const std::vector<std::string>& names, const Eigen::MatrixXd& matrix);
// T x R series (one row per volume), header = names.
std::string timeseriesTsv(const std::vector<std::string>& names, const Eigen::MatrixXd& series);

struct GraphMeasureRow
{
    std::string relmat;  // file name of the matrix
    std::string node;    // region name, "n/a" for a global measure
    std::string measure; // clustering_coefficient, ..., global_efficiency
    double value = 0;
};
std::string graphMeasuresTsv(const std::vector<GraphMeasureRow>& rows);

void writeJsonAtomically(const std::filesystem::path& path, const nlohmann::json& json);

// dataset_description.json of the derivative dataset in `outputDir`.
nlohmann::json datasetDescription(const std::string& sourceDataset);

// Lower-case hex SHA-256 of the file's bytes; an unreadable file throws.
std::string sha256File(const std::filesystem::path& path);

} // namespace engine
