#pragma once
// The participant-level outputs the group level reads: one relmat per subject (a measure and a
// scope), and the graph measures computed on it.
#include "derivativereader.h"

#include <Eigen/Core>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SubjectRelmats
{
    std::vector<engine::RelmatFile> files; // one per subject, in the subjects' order
    std::vector<Eigen::MatrixXd> matrices;
    std::vector<std::string> regions; // shared by every subject
};

// Finds and reads, for every subject, its single `_meas-<measure>_desc-<scope>_relmat.tsv` under
// `outputDir`. A missing, duplicated or unreadable file, another measure in the sidecar, or regions
// other than the first subject's throw SubjectFileError naming the subject.
SubjectRelmats readSubjectRelmats(const std::filesystem::path& outputDir, const std::vector<std::string>& subjects,
                                  const std::string& measure, const std::string& scope);

struct GraphMeasureValues
{
    std::vector<std::string> measures; // in the order of the first subject's table
    std::vector<std::string> nodes;    // per feature: region name, "n/a" for a global measure
    std::vector<int> measureOf;        // per feature: index into measures
    Eigen::MatrixXd values;            // subjects x features
};

// The graph measures of each subject's relmat (from the `_graphmeasures.tsv` beside it). nullopt
// when no subject has them; a subject without them, or missing a measure the first has, throws
// SubjectFileError.
std::optional<GraphMeasureValues> readGraphMeasureValues(const SubjectRelmats& relmats);

// Entities shared by every file ("task-rest_seg-demo_meas-PearsonCorrelation_desc-run"), subject
// and session left out: the prefix of the group-level file names.
std::string sharedEntities(const std::vector<engine::RelmatFile>& files);
