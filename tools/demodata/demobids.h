#pragma once

// A small BIDS dataset with a known answer, for the headless engine and the group
// statistics: two groups of subjects, one task run each on a 3 mm grid, a label atlas on
// a 2 mm grid in the same world space, events of two conditions and a confounds table.
// The patients' region signals share an extra component on a few planted edges that the
// controls carry as independent noise of the same size, so only those edges differ
// between the groups; a third edge is coupled during one condition only. The population
// correlations of the latent region signals go to ground_truth.json.

#include <string>
#include <vector>

namespace demodata {

struct BidsResult
{
    std::string bids;              // <dir>/bids
    std::string atlas;             // label image
    std::string labels;            // its dseg.tsv
    std::string truth;             // ground_truth.json
    std::vector<std::string> runs; // every BOLD file
};

// Writes <dir>/bids, <dir>/atlas and <dir>/ground_truth.json. False with `error` set.
bool generateBids(const std::string& dir, BidsResult* result, std::string* error);

} // namespace demodata
