#pragma once
// Reading the engine's derivative files back: relmats, region series and graph measures with
// their sidecars, and listing the relmats of a derivative dataset. The group level and the
// plug-in's windows use it; "n/a" reads back as NaN.
#include "bids.h"
#include "derivativewriter.h"

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct Relmat
{
    std::filesystem::path path;
    std::vector<std::string> names;
    Eigen::MatrixXd matrix;
    nlohmann::json sidecar; // empty object when the sidecar is missing
};

struct Timeseries
{
    std::filesystem::path path;
    std::vector<std::string> names;
    Eigen::MatrixXd series; // T x R
    nlohmann::json sidecar;
};

// A square table whose header names its columns; anything else throws std::runtime_error
// naming the file.
Relmat readRelmat(const std::filesystem::path& tsv);
Timeseries readTimeseries(const std::filesystem::path& tsv);
std::vector<GraphMeasureRow> readGraphMeasures(const std::filesystem::path& tsv);

// The sidecar beside a TSV (same name, .json); an empty object when there is none, an error
// when it is not valid JSON.
nlohmann::json readSidecar(const std::filesystem::path& tsv);

// A relmat file of a derivative dataset, described by its name alone.
struct RelmatFile
{
    std::filesystem::path path;
    BidsName name;             // entities: sub, [ses,] task, ..., seg, meas, desc
    std::string subject;       // without "sub-"
    std::string measure;       // meas entity ("PearsonCorrelation")
    std::string scope;         // last desc entity ("run", "task", "interval3", "runMST")
    bool spanningTree = false; // scope ends in "MST"
};

// Every *_relmat.tsv under sub-*/ of `derivativeRoot`, sorted by path.
std::vector<RelmatFile> findRelmats(const std::filesystem::path& derivativeRoot);

} // namespace engine
