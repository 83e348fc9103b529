/*
 * Loads the participant level's outputs for a given list of subjects: one relmat per subject for a
 * measure and scope, the graph-measure tables beside them, and the entity prefix their file names
 * share. readSubjectRelmats returns the matrices in the order of the subject list and requires
 * every subject to have the first subject's regions. readGraphMeasureValues takes that result and
 * builds a subject-by-feature matrix from the rows of each table that belong to that subject's
 * relmat. Each per-subject problem becomes a SubjectFileError naming the subject.
 */
#include "groupinputs.h"

#include "grouperrors.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The graph-measure table written beside a relmat: the relmat's name up to "_meas-".
fs::path graphMeasuresOf(const fs::path& relmat)
{
    const std::string name = relmat.filename().string();
    const std::size_t meas = name.find("_meas-");
    // For example, d/sub-01_meas-Covariance_desc-run_relmat.tsv gives d/sub-01_graphmeasures.tsv.
    return relmat.parent_path() / (name.substr(0, meas) + "_graphmeasures.tsv");
}

} // namespace

SubjectRelmats readSubjectRelmats(const fs::path& outputDir, const std::vector<std::string>& subjects,
                                  const std::string& measure, const std::string& scope)
{
    std::map<std::string, std::vector<engine::RelmatFile>> bySubject;
    std::map<std::string, std::set<std::string>> otherMeasures; // same scope, another measure
    // Every relmat under outputDir is scanned once and grouped by subject. Other measures in the
    // same scope are collected only to suggest --meas in the error message.
    for (auto& f : engine::findRelmats(outputDir)) {
        if (f.scope != scope)
            continue;
        if (f.measure == measure)
            bySubject[f.subject].push_back(std::move(f));
        else
            otherMeasures[f.subject].insert(f.measure);
    }

    SubjectRelmats result;
    const std::string wanted = "_meas-" + measure + "_desc-" + scope + "_relmat.tsv";
    for (const std::string& subject : subjects) {
        const std::string who = "sub-" + subject;
        const auto found = bySubject.find(subject);
        if (found == bySubject.end()) {
            std::string hint;
            const auto other = otherMeasures.find(subject);
            if (other != otherMeasures.end())
                hint = " (it has meas-" + *other->second.begin() + "; choose the measure with --meas)";
            throw SubjectFileError(who + ": no *" + wanted + " under " + (outputDir / who).string() + hint +
                                   "; run the participant level for this subject first");
        }
        // More than one matching file is refused; none is picked.
        if (found->second.size() > 1)
            throw SubjectFileError(who + ": " + std::to_string(found->second.size()) + " files *" + wanted + " (" +
                                   found->second[0].path.filename().string() + ", " +
                                   found->second[1].path.filename().string() +
                                   ", ...); the group level takes one matrix per subject");
        const engine::RelmatFile& file = found->second.front();
        engine::Relmat relmat;
        try {
            relmat = engine::readRelmat(file.path);
        } catch (const std::exception& e) {
            throw SubjectFileError(who + ": " + e.what());
        }
        // A sidecar Measure that differs from the name's measure is refused. A sidecar without
        // Measure is accepted.
        if (relmat.sidecar.contains("Measure") && relmat.sidecar["Measure"] != measure)
            throw SubjectFileError(who + ": " + file.path.string() + " holds the measure " +
                                   relmat.sidecar["Measure"].dump() + ", not " + measure);
        // The first subject's regions become the reference. Each later subject must match them
        // exactly, in the same order.
        if (result.files.empty()) {
            result.regions = relmat.names;
        } else if (relmat.names != result.regions) {
            std::string difference;
            if (relmat.names.size() != result.regions.size()) {
                difference = std::to_string(relmat.names.size()) + " regions instead of " +
                             std::to_string(result.regions.size());
            } else {
                // The sizes are equal here, so mismatch finds the first differing name, reported
                // by its one-based position.
                const auto at = std::mismatch(relmat.names.begin(), relmat.names.end(), result.regions.begin());
                difference = "region " + std::to_string(at.first - relmat.names.begin() + 1) + " is \"" + *at.first +
                             "\" instead of \"" + *at.second + "\"";
            }
            throw SubjectFileError(who + ": " + file.path.string() + " has other regions than sub-" +
                                   result.files.front().subject + " (" + difference + ")");
        }
        result.files.push_back(file);
        result.matrices.push_back(std::move(relmat.matrix));
    }
    return result;
}

std::optional<GraphMeasureValues> readGraphMeasureValues(const SubjectRelmats& relmats)
{
    std::error_code ec;
    // Graph measures are required only if at least one subject has a table, and then every subject
    // must have one. Through ec, a failing exists counts as no table rather than throwing.
    const bool any = std::any_of(relmats.files.begin(), relmats.files.end(),
                                 [&](const engine::RelmatFile& f) { return fs::exists(graphMeasuresOf(f.path), ec); });
    if (!any)
        return std::nullopt;

    GraphMeasureValues result;
    std::map<std::pair<std::string, std::string>, int> feature; // (measure, node) -> column
    std::vector<std::vector<std::pair<int, double>>> perSubject;
    for (const engine::RelmatFile& f : relmats.files) {
        const std::string who = "sub-" + f.subject;
        const fs::path table = graphMeasuresOf(f.path);
        if (!fs::exists(table, ec))
            throw SubjectFileError(who + ": no graph measures (" + table.string() +
                                   ") while other subjects have them; run the participant level with "
                                   "--graph-measures for every subject");
        std::vector<engine::GraphMeasureRow> rows;
        try {
            rows = engine::readGraphMeasures(table);
        } catch (const std::exception& e) {
            throw SubjectFileError(who + ": " + e.what());
        }
        const std::string relmatName = f.path.filename().string();
        std::vector<std::pair<int, double>> values;
        // The first subject defines the features: each new (measure, node) pair of its table gets
        // the next column, in table order.
        const bool first = perSubject.empty();
        for (const auto& row : rows) {
            if (row.relmat != relmatName)
                continue;
            const auto key = std::make_pair(row.measure, row.node);
            auto it = feature.find(key);
            if (it == feature.end()) {
                if (!first)
                    continue; // measured for this subject only: not comparable
                auto m = std::find(result.measures.begin(), result.measures.end(), row.measure);
                if (m == result.measures.end())
                    m = result.measures.insert(result.measures.end(), row.measure);
                it = feature.emplace(key, static_cast<int>(result.nodes.size())).first;
                result.nodes.push_back(row.node);
                result.measureOf.push_back(static_cast<int>(m - result.measures.begin()));
            }
            values.emplace_back(it->second, row.value);
        }
        // Each later subject must supply every feature of the first. A first subject with 5
        // features and a later one with 4 of them fails here, and the first subject must have at
        // least one row for its relmat.
        if (values.size() != feature.size() || (first && values.empty()))
            throw SubjectFileError(who + ": " + table.string() + " lacks graph measures of " + relmatName + " that " +
                                   (first ? std::string("the group level needs") : "other subjects have"));
        perSubject.push_back(std::move(values));
    }
    // Values go into their feature's column, so tables that list features in different orders
    // still line up.
    result.values.resize(static_cast<Eigen::Index>(perSubject.size()), static_cast<Eigen::Index>(feature.size()));
    for (std::size_t s = 0; s < perSubject.size(); ++s)
        for (const auto& [column, value] : perSubject[s])
            result.values(static_cast<Eigen::Index>(s), column) = value;
    // Features ordered by measure, then by the first subject's order of nodes.
    std::vector<int> order(result.nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Measures keep their first-seen order, and stable_sort keeps the node order within each
    // measure. Columns (deg,n1), (cc,n1), (deg,n2) become deg n1, deg n2, cc n1.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return result.measureOf[a] < result.measureOf[b]; });
    GraphMeasureValues sorted{result.measures, {}, {}, Eigen::MatrixXd(result.values.rows(), result.values.cols())};
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.nodes.push_back(result.nodes[static_cast<std::size_t>(order[i])]);
        sorted.measureOf.push_back(result.measureOf[static_cast<std::size_t>(order[i])]);
        sorted.values.col(static_cast<Eigen::Index>(i)) = result.values.col(order[i]);
    }
    return sorted;
}

std::string sharedEntities(const std::vector<engine::RelmatFile>& files)
{
    std::string prefix;
    if (files.empty())
        return prefix;
    // Walks the first file's entities, skipping sub and ses, and keeps an entity only if every
    // file has the same key and value. Two files with desc-run keep it; desc-run and desc-rest
    // drop desc.
    for (const auto& entity : files.front().name.entities) {
        if (entity.first == "sub" || entity.first == "ses")
            continue;
        const bool shared = std::all_of(files.begin(), files.end(), [&](const engine::RelmatFile& f) {
            return std::find(f.name.entities.begin(), f.name.entities.end(), entity) != f.name.entities.end();
        });
        if (shared)
            prefix += (prefix.empty() ? "" : "_") + entity.first + "-" + entity.second;
    }
    return prefix;
}
