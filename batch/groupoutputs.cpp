/*
 * Builds the text of the group level's tables as strings: a participant-by-participant distance
 * matrix, one row per unordered region pair, and one row per graph-measure feature. Each function
 * writes a fixed header and then appends cells through the shared helper, with numbers formatted
 * by engine::formatNumber. The edge table reads its vectors by a flat edge index that follows the
 * upper triangle row by row.
 */
#include "groupoutputs.h"

#include "tsv.h"

namespace {

// Appends one cell and its separator: a tab, or the newline that ends the row when last is set.
void cell(std::string& out, const std::string& text, bool last = false)
{
    out += text;
    out += last ? '\n' : '\t';
}

} // namespace

std::string distancesTsv(const std::vector<std::string>& participantIds, const Eigen::MatrixXd& distances)
{
    std::string out = "participant_id";
    for (const auto& id : participantIds)
        out += "\t" + id;
    out += "\n";
    for (std::size_t i = 0; i < participantIds.size(); ++i) {
        out += participantIds[i];
        for (std::size_t j = 0; j < participantIds.size(); ++j)
            out += "\t" + engine::formatNumber(distances(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)));
        out += "\n";
    }
    return out;
}

std::string edgeStatisticsTsv(const EdgeStatistics& s)
{
    std::string out =
        "node1\tnode2\tmean_" + s.groupA + "\tmean_" + s.groupB + "\tt\tp_uncorrected\tp_fdr\tnbs_component\n";
    // e counts pairs in row order: with 4 regions, (0,1), (0,2), (0,3) are 0 to 2, (1,2), (1,3)
    // are 3 and 4, and (2,3) is 5, so every vector needs n(n-1)/2 entries.
    Eigen::Index e = 0;
    const std::size_t n = s.regions.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j, ++e) {
            cell(out, s.regions[i]);
            cell(out, s.regions[j]);
            cell(out, engine::formatNumber(s.meanA(e)));
            cell(out, engine::formatNumber(s.meanB(e)));
            cell(out, engine::formatNumber(s.t(e)));
            cell(out, engine::formatNumber(s.p(e)));
            cell(out, engine::formatNumber(s.q(e)));
            const int c = s.component[static_cast<std::size_t>(e)];
            // A component id of zero or below prints as "n/a".
            cell(out, c > 0 ? std::to_string(c) : "n/a", true);
        }
    return out;
}

std::string featureStatisticsTsv(const FeatureStatistics& s)
{
    std::string out = "measure\tnode\tmean_" + s.groupA + "\tmean_" + s.groupB + "\tt\tp_uncorrected\tp_fdr\n";
    // The row count follows s.measure; node and every vector are read at the same index f.
    for (std::size_t f = 0; f < s.measure.size(); ++f) {
        const auto e = static_cast<Eigen::Index>(f);
        cell(out, s.measure[f]);
        cell(out, s.node[f]);
        cell(out, engine::formatNumber(s.meanA(e)));
        cell(out, engine::formatNumber(s.meanB(e)));
        cell(out, engine::formatNumber(s.t(e)));
        cell(out, engine::formatNumber(s.p(e)));
        cell(out, engine::formatNumber(s.q(e)), true);
    }
    return out;
}
