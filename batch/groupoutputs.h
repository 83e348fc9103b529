#pragma once
// Text of the group level's tables: tab-separated, 9 significant digits, "n/a" for undefined.
#include <Eigen/Core>

#include <string>
#include <vector>

// Square table with a first column "participant_id" and one column per participant.
std::string distancesTsv(const std::vector<std::string>& participantIds, const Eigen::MatrixXd& distances);

// One row per edge (i < j): node1, node2, mean_<A>, mean_<B>, t, p_uncorrected, p_fdr, nbs_component.
struct EdgeStatistics
{
    std::vector<std::string> regions;
    std::string groupA, groupB;
    Eigen::VectorXd meanA, meanB, t, p, q;
    std::vector<int> component; // 1-based component id, 0 for none ("n/a")
};
std::string edgeStatisticsTsv(const EdgeStatistics& s);

// One row per feature: measure, node, mean_<A>, mean_<B>, t, p_uncorrected, p_fdr.
struct FeatureStatistics
{
    std::vector<std::string> measure, node;
    std::string groupA, groupB;
    Eigen::VectorXd meanA, meanB, t, p, q;
};
std::string featureStatisticsTsv(const FeatureStatistics& s);
