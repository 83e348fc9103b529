/*
 * Registers the group subcommand's options, then runs the group level. It reads the design and
 * each listed subject's relmat, then computes a PERMANOVA on spectral distances between
 * participants, edge-wise two-sample t tests with Benjamini-Hochberg q, and a network-based
 * statistic, plus graph-measure tests and tangent-space matrices when their inputs exist or are
 * asked for. Each result is kept in memory as an OutputFile and handed to writeFileAtomically only
 * after every computation has finished. One seed, given or drawn, feeds both permutation
 * procedures and is recorded in the sidecars. runGroupCommand turns the two error types and any
 * other std::exception into exit statuses.
 */
#include "groupcommand.h"

#include "groupdesign.h"
#include "grouperrors.h"
#include "groupinputs.h"
#include "groupoutputs.h"

#include "derivativewriter.h"
#include "settings.h"
#include "tsv.h"

#include "groupstats/edgeindex.h"
#include "groupstats/fdr.h"
#include "groupstats/nbs.h"
#include "groupstats/permanova.h"
#include "groupstats/spectraldistances.h"
#include "groupstats/tangentspace.h"
#include "groupstats/twosample.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <random>
#include <utility>

namespace fs = std::filesystem;
using json = nlohmann::json;

CLI::App* addGroupCommand(CLI::App& app, GroupOptions& o)
{
    // The options bind directly into o, so o must outlive parsing. The IsMember and Range checks
    // reject bad values before runGroupCommand sees them.
    CLI::App* sub = app.add_subcommand(
        "group", "Inference between groups on the participant level's matrices (run `participant` first)");
    sub->add_option("--participants", o.participants,
                    "Participants table with the column participant_id (default: BIDS_DIR/participants.tsv)")
        ->check(CLI::ExistingFile)
        ->type_name("FILE");
    sub->add_option("--group-column", o.groupColumn, "Column of the participants table holding the group")
        ->required()
        ->type_name("COL");
    // The comma delimiter and expected(2) make A,B arrive as two strings. readDesign still checks
    // that there are two and that they differ.
    sub->add_option("--contrast", o.contrast,
                    "The two groups of the two-sample tests, t = A - B (default: the two groups when there are "
                    "exactly two, in alphabetical order)")
        ->delimiter(',')
        ->expected(2)
        ->type_name("A,B");
    sub->add_option("--meas", o.measure, "Measure of the participants' relmats")
        ->check(CLI::IsMember({"PearsonCorrelation", "PartialCorrelation", "Covariance", "Precision"}))
        ->capture_default_str()
        ->type_name("MEASURE");
    sub->add_option("--scope", o.scope,
                    "Scope of the participants' relmats (their desc entity): run, a condition's name, or interval<k>")
        ->capture_default_str()
        ->type_name("SCOPE");
    sub->add_option("--nbs-threshold", o.nbsThreshold, "t threshold of the network-based statistic")
        ->capture_default_str()
        ->type_name("T");
    sub->add_option("--tail", o.tail, "Suprathreshold edges: |t| > T, t > T or -t > T")
        ->check(CLI::IsMember({"both", "right", "left"}))
        ->capture_default_str();
    sub->add_option("--permutations", o.permutations,
                    "Label permutations of the network-based statistic and of PERMANOVA")
        ->check(CLI::Range(1, 10000000))
        ->capture_default_str()
        ->type_name("K");
    // The each callback sets seedGiven, so an explicit --seed 0 differs from the default 0, and
    // runGroupCommand then uses it instead of drawing a seed.
    sub->add_option("--seed", o.seed,
                    "Seed of the permutations; the same seed gives the same results with any number of threads "
                    "(default: drawn at random and written to the sidecars)")
        ->each([&o](const std::string&) { o.seedGiven = true; })
        ->type_name("S");
    sub->add_option("--fdr", o.fdr, "False discovery rate at which edges and graph measures are counted as significant")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str()
        ->type_name("Q");
    sub->add_flag("--tangent", o.tangent,
                  "Also write tangent-space matrices from the participants' Covariance relmats (participant level "
                  "with --kind covariance)");
    sub->add_option("--threads", o.threads, "Threads for the permutations")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    return sub;
}

namespace {

// A file to write later: its path and full text, held in memory until Run has computed everything.
struct OutputFile
{
    fs::path path;
    std::string content;
};

// A TSV and its sidecar, both written only after everything was computed.
void addTable(std::vector<OutputFile>& out, const fs::path& tsv, std::string text, const json& sidecar)
{
    out.push_back({tsv, std::move(text)});
    fs::path sidecarPath = tsv;
    // The sidecar keeps the TSV's stem, so x_edgestats.tsv gets x_edgestats.json beside it.
    sidecarPath.replace_extension(".json");
    // The sidecar is indented by two spaces and ends with a newline.
    out.push_back({sidecarPath, sidecar.dump(2) + "\n"});
}

groupstats::Tail parseTail(const std::string& text)
{
    // Text other than left or right maps to Both; the option's IsMember check allows only both,
    // right and left.
    return text == "left" ? groupstats::Tail::Left : text == "right" ? groupstats::Tail::Right : groupstats::Tail::Both;
}

std::vector<double> toStd(const Eigen::VectorXd& v)
{
    // Copies the coefficients so that benjaminiHochberg, which takes a std::vector, can take the
    // edge p values.
    return std::vector<double>(v.data(), v.data() + v.size());
}

Eigen::VectorXd toEigen(const std::vector<double>& v)
{
    // The map only views v's storage; returning it as VectorXd builds a VectorXd holding its own
    // coefficients.
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// JSON number, or null for an undefined value.
json number(double v)
{
    // JSON has no NaN or infinity, so undefined statistics become null in the sidecars.
    return std::isfinite(v) ? json(v) : json(nullptr);
}

json relativePaths(const std::vector<engine::RelmatFile>& files, const fs::path& root)
{
    json list = json::array();
    for (const auto& f : files)
        list.push_back(fs::relative(f.path, root).generic_string());
    return list;
}

std::string subjectsWithPrefix(const std::string& label)
{
    return "sub-" + label;
}

// Holds the run's inputs by reference, so the caller's arguments must outlive the call operator.
// seed must be set before the call.
struct Run
{
    const fs::path& bidsDir;
    const fs::path& outputDir;
    const GroupOptions& options;
    const std::string& commandLine;
    std::uint64_t seed = 0;

    int operator()();
};

int Run::operator()()
{
    // Without --participants, the table is participants.tsv under bidsDir.
    const fs::path participants =
        options.participants.empty() ? bidsDir / "participants.tsv" : fs::path(options.participants);
    const GroupDesign design = readDesign(participants, options.groupColumn, options.contrast);
    // Subjects whose group is empty or n/a are only reported here. They are not in
    // design.subjects, so none of their files is read.
    for (const auto& id : design.unassigned)
        std::cerr << "varnholt-batch: sub-" << id << " has no " << options.groupColumn << " (n/a): left out\n";
    // contrastA and contrastB index groupNames: 0 and 1 when there are exactly two groups, or the
    // positions of the --contrast names.
    const std::string& nameA = design.groupNames[static_cast<std::size_t>(design.contrastA)];
    const std::string& nameB = design.groupNames[static_cast<std::size_t>(design.contrastB)];
    // These are positions in design.subjects, which are also rows of relmats.matrices, because
    // readSubjectRelmats reads the subjects in that order.
    const std::vector<int> rowsA = design.members(design.contrastA);
    const std::vector<int> rowsB = design.members(design.contrastB);

    const SubjectRelmats relmats = readSubjectRelmats(outputDir, design.subjects, options.measure, options.scope);
    // Empty when no subject has a graph-measure table; the graph-measure tests are then skipped.
    const std::optional<GraphMeasureValues> graphMeasures = readGraphMeasureValues(relmats);
    std::optional<SubjectRelmats> covariances;
    // With --meas Covariance the loaded relmats are reused. Otherwise the Covariance relmats of
    // the same subjects and scope are read, which throws SubjectFileError if one is missing.
    if (options.tangent)
        covariances = options.measure == "Covariance"
                          ? relmats
                          : readSubjectRelmats(outputDir, design.subjects, "Covariance", options.scope);

    std::vector<std::string> ids;
    for (const auto& s : design.subjects)
        ids.push_back(subjectsWithPrefix(s));
    // Lists the sub- labels of every group, not only the two contrasted, since PERMANOVA uses all
    // groups.
    json groups = json::object();
    for (std::size_t g = 0; g < design.groupNames.size(); ++g) {
        json members = json::array();
        for (int row : design.members(static_cast<int>(g)))
            members.push_back(ids[static_cast<std::size_t>(row)]);
        groups[design.groupNames[g]] = members;
    }
    // Fields shared by every sidecar; each output copies this object and adds its own keys.
    const json common = {{"Measure", options.measure},
                         {"Scope", options.scope},
                         {"GroupColumn", options.groupColumn},
                         {"Groups", groups},
                         {"Sources", relativePaths(relmats.files, outputDir)},
                         {"CommandLine", commandLine}};
    const json contrast = json::array({nameA, nameB});
    const fs::path groupDir = outputDir / "group";
    // The entities every relmat shares, except sub and ses, such as meas-Covariance_desc-run. This
    // prefix names the files in the group directory.
    const std::string prefix = sharedEntities(relmats.files);
    const auto threads = options.threads;
    std::vector<OutputFile> outputs;

    // Spectral distances between every pair of participants, PERMANOVA over all groups.
    const Eigen::MatrixXd distances = groupstats::spectralDistances(relmats.matrices);
    // PERMANOVA takes design.group, so all groups enter, not only the contrast. The same seed also
    // drives the NBS, so one --seed reproduces both.
    const groupstats::PermanovaResult permanova =
        groupstats::permanova(distances, design.group, options.permutations, seed, threads);
    {
        json sidecar = common;
        sidecar["Description"] = "Spectral Euclidean distance between the participants' matrices: the Euclidean norm "
                                 "of the difference of their eigenvalues (descending), each matrix taken with its "
                                 "diagonal set to zero and made exactly symmetric";
        sidecar["PERMANOVA"] = {{"PseudoF", number(permanova.pseudoF)},
                                {"P", number(permanova.p)},
                                {"Permutations", permanova.permutations},
                                {"Exceedances", permanova.exceedances},
                                {"Seed", seed},
                                {"Groups", design.groupNames},
                                {"Description", "p = (1 + #{permuted F >= F, within a relative 1e-9}) / (1 + K)"}};
        addTable(outputs, groupDir / (prefix + "_distances.tsv"), distancesTsv(ids, distances), sidecar);
    }

    // Edge-wise two-sample tests, on Fisher z for correlation-type matrices.
    const bool fisher = options.measure == "PearsonCorrelation" || options.measure == "PartialCorrelation";
    const int nodes = static_cast<int>(relmats.regions.size());
    // One row per subject, in design.subjects order, and one column per upper-triangle edge.
    Eigen::MatrixXd edgeValues(static_cast<Eigen::Index>(relmats.matrices.size()), groupstats::edgeCount(nodes));
    for (std::size_t s = 0; s < relmats.matrices.size(); ++s) {
        Eigen::VectorXd v = groupstats::upperTriangle(relmats.matrices[s]);
        if (fisher)
            v = v.unaryExpr(&groupstats::fisherZ);
        edgeValues.row(static_cast<Eigen::Index>(s)) = v.transpose();
    }
    // Only the rows of rowsA and rowsB are passed as the two samples, so the t is A minus B.
    const groupstats::TwoSampleResult edges = groupstats::twoSampleT(edgeValues, rowsA, rowsB);
    // One q per edge, in the order of edges.p.
    const std::vector<double> q = groupstats::benjaminiHochberg(toStd(edges.p));
    groupstats::NbsSettings nbsSettings;
    nbsSettings.threshold = options.nbsThreshold;
    nbsSettings.tail = parseTail(options.tail);
    nbsSettings.permutations = options.permutations;
    nbsSettings.seed = seed;
    nbsSettings.threads = threads;
    const groupstats::NbsResult nbs = groupstats::networkBasedStatistic(edgeValues, nodes, rowsA, rowsB, nbsSettings);
    // Counts edges with q at most --fdr. A NaN q compares false and is not counted.
    const int significantEdges =
        static_cast<int>(std::count_if(q.begin(), q.end(), [&](double v) { return v <= options.fdr; }));
    {
        // Component numbers are shifted by one, so they match the Id each component gets in
        // _nbs.json. The last field starts empty and is filled just below.
        EdgeStatistics table{relmats.regions, nameA, nameB, edges.meanA, edges.meanB, edges.t, edges.p, toEigen(q), {}};
        for (int c : nbs.componentOfEdge)
            table.component.push_back(c + 1);
        json sidecar = common;
        sidecar["Contrast"] = contrast;
        sidecar["FisherZ"] = fisher;
        // Pooled-variance degrees of freedom: for example, groups of 12 and 10 give 20. readDesign
        // guarantees at least two per group, so this is at least 2.
        sidecar["DegreesOfFreedom"] = rowsA.size() + rowsB.size() - 2;
        sidecar["FDR"] = {{"Method", "Benjamini-Hochberg over the tested edges"},
                          {"Level", options.fdr},
                          {"Significant", significantEdges}};
        const std::string means =
            fisher ? "Mean Fisher z (atanh of the value, |r| clipped to 1 - 1e-7) in group " : "Mean value in group ";
        sidecar["node1"] = {{"Description", "First region of the edge"}};
        sidecar["node2"] = {{"Description", "Second region of the edge"}};
        sidecar["mean_" + nameA] = {{"Description", means + nameA}};
        sidecar["mean_" + nameB] = {{"Description", means + nameB}};
        sidecar["t"] = {{"Description", "Two-sample t with pooled variance, " + nameA + " - " + nameB +
                                            "; 0 when both groups are constant"}};
        sidecar["p_uncorrected"] = {{"Description", "Two-sided p from Student's t"}};
        sidecar["p_fdr"] = {{"Description", "Benjamini-Hochberg q over the tested edges"}};
        sidecar["nbs_component"] = {{"Description", "Component of the network-based statistic (id in _nbs.json)"}};
        addTable(outputs, groupDir / (prefix + "_edgestats.tsv"), edgeStatisticsTsv(table), sidecar);
    }
    {
        json components = json::array();
        // Translates a component's edge indices back into node pairs, so the JSON lists region
        // names instead of indices.
        const auto pairs = groupstats::edgeNodes(nodes);
        for (std::size_t c = 0; c < nbs.components.size(); ++c) {
            const auto& component = nbs.components[c];
            json edgeList = json::array();
            for (int e : component.edges)
                edgeList.push_back(
                    {relmats.regions[static_cast<std::size_t>(pairs[static_cast<std::size_t>(e)].first)],
                     relmats.regions[static_cast<std::size_t>(pairs[static_cast<std::size_t>(e)].second)]});
            json nodeList = json::array();
            for (int n : component.nodes)
                nodeList.push_back(relmats.regions[static_cast<std::size_t>(n)]);
            // Id is c + 1, the same number the edge table's nbs_component column uses.
            components.push_back({{"Id", c + 1},
                                  {"Size", component.size},
                                  {"FamilyWiseP", component.p},
                                  {"Exceedances", component.exceedances},
                                  {"Nodes", nodeList},
                                  {"Edges", edgeList}});
        }
        json doc = common;
        doc["Contrast"] = contrast;
        doc["FisherZ"] = fisher;
        doc["Threshold"] = options.nbsThreshold;
        doc["Tail"] = options.tail;
        doc["Permutations"] = options.permutations;
        doc["Seed"] = seed;
        doc["Description"] = "Network-based statistic: connected components of the suprathreshold edges; size = "
                             "number of edges; FamilyWiseP = (1 + #{permutations whose largest component has >= "
                             "Size edges}) / (1 + Permutations)";
        doc["Components"] = components;
        outputs.push_back({groupDir / (prefix + "_nbs.json"), doc.dump(2) + "\n"});
    }

    // Graph measures, one test per node and measure; q over the nodes of one measure.
    if (graphMeasures) {
        // One test per feature column. q is then computed separately within each measure, so a
        // measure with a single feature keeps q equal to its p.
        const groupstats::TwoSampleResult r = groupstats::twoSampleT(graphMeasures->values, rowsA, rowsB);
        // Each feature has exactly one entry in measureOf, so the loop over measures fills every
        // element of qValues.
        Eigen::VectorXd qValues(r.p.size());
        for (std::size_t m = 0; m < graphMeasures->measures.size(); ++m) {
            std::vector<Eigen::Index> features;
            std::vector<double> p;
            for (std::size_t f = 0; f < graphMeasures->measureOf.size(); ++f)
                if (graphMeasures->measureOf[f] == static_cast<int>(m)) {
                    features.push_back(static_cast<Eigen::Index>(f));
                    p.push_back(r.p(static_cast<Eigen::Index>(f)));
                }
            const std::vector<double> qm = groupstats::benjaminiHochberg(p);
            for (std::size_t i = 0; i < features.size(); ++i)
                qValues(features[i]) = qm[i];
        }
        // The measure column is filled after construction, from measureOf, so each row names its
        // measure.
        FeatureStatistics table{{}, graphMeasures->nodes, nameA, nameB, r.meanA, r.meanB, r.t, r.p, qValues};
        for (int m : graphMeasures->measureOf)
            table.measure.push_back(graphMeasures->measures[static_cast<std::size_t>(m)]);
        json sidecar = common;
        sidecar["Contrast"] = contrast;
        sidecar["DegreesOfFreedom"] = rowsA.size() + rowsB.size() - 2;
        sidecar["measure"] = {{"Description", "Graph measure of the participants' graphmeasures.tsv"}};
        sidecar["node"] = {{"Description", "Region; n/a for a global measure"}};
        sidecar["mean_" + nameA] = {{"Description", "Mean in group " + nameA}};
        sidecar["mean_" + nameB] = {{"Description", "Mean in group " + nameB}};
        sidecar["t"] = {{"Description", "Two-sample t with pooled variance, " + nameA + " - " + nameB}};
        sidecar["p_uncorrected"] = {{"Description", "Two-sided p from Student's t"}};
        sidecar["p_fdr"] = {{"Description", "Benjamini-Hochberg q over the nodes of the same measure"}};
        addTable(outputs, groupDir / (prefix + "_graphstats.tsv"), featureStatisticsTsv(table), sidecar);
    }

    // Tangent space at the geometric mean of the participants' covariances.
    if (covariances) {
        // Every covariance is checked before the tangent space is computed. A smallest eigenvalue
        // that is not above zero, NaN included, aborts the run with SubjectFileError, and so with
        // exit status 1.
        for (std::size_t s = 0; s < covariances->matrices.size(); ++s) {
            const double smallest = groupstats::smallestEigenvalue(covariances->matrices[s]);
            if (!(smallest > 0.0))
                throw SubjectFileError(ids[s] + ": " + covariances->files[s].path.string() +
                                       " is not positive definite (smallest eigenvalue " +
                                       engine::formatNumber(smallest) + "); it has no tangent-space matrix");
        }
        const groupstats::TangentSpace tangent = groupstats::tangentSpace(covariances->matrices);
        // Non-convergence only warns. The reference and the tangents are still written, and
        // Converged is recorded in their sidecars.
        if (!tangent.converged)
            std::cerr << "varnholt-batch: warning: the geometric mean did not converge (mean tangent norm "
                      << engine::formatNumber(tangent.residual) << " after " << tangent.iterations << " updates)\n";
        json base = common;
        base["Sources"] = relativePaths(covariances->files, outputDir);
        base["Reference"] = {{"Method", "geometric mean under the affine-invariant metric"},
                             {"Iterations", tangent.iterations},
                             {"MeanTangentNorm", tangent.residual},
                             {"Converged", tangent.converged}};
        const std::string covariancePrefix = sharedEntities(covariances->files);
        const std::string from = "meas-Covariance";
        // Replaces the first meas-Covariance in a name, for example
        // sub-01_meas-Covariance_desc-run_relmat.tsv becomes
        // sub-01_meas-Tangent_desc-run_relmat.tsv. A name without it is returned unchanged.
        auto renamed = [&](std::string name, const std::string& to) {
            const std::size_t at = name.find(from);
            return at == std::string::npos ? name : name.replace(at, from.size(), to);
        };
        // Each tangent keeps its subject's file name, apart from the measure, but is written into
        // the group directory.
        for (std::size_t s = 0; s < tangent.tangents.size(); ++s) {
            json sidecar = base;
            sidecar["Measure"] = "Tangent";
            sidecar["Description"] = "log(G^-1/2 C G^-1/2) of this participant's covariance C at the group reference G";
            sidecar["Sources"] = json::array({fs::relative(covariances->files[s].path, outputDir).generic_string()});
            addTable(outputs, groupDir / renamed(covariances->files[s].path.filename().string(), "meas-Tangent"),
                     engine::relmatTsv(covariances->regions, tangent.tangents[s]), sidecar);
        }
        json sidecar = base;
        sidecar["Measure"] = "Covariance";
        sidecar["Description"] =
            "Group reference G of the tangent space: geometric mean of the participants' covariances";
        // Named from the shared entities, so the reference carries no sub entity:
        // meas-Covariance_desc-run becomes meas-TangentReference_desc-run_relmat.tsv.
        addTable(outputs, groupDir / (renamed(covariancePrefix, "meas-TangentReference") + "_relmat.tsv"),
                 engine::relmatTsv(covariances->regions, tangent.reference), sidecar);
    }

    // Writing starts only here. An exception thrown by any computation above leaves no new file
    // behind.
    for (const auto& file : outputs)
        engine::writeFileAtomically(file.path, file.content);

    std::cerr << "varnholt-batch: " << ids.size() << " participants in " << design.groupNames.size()
              << " groups; PERMANOVA pseudo-F " << engine::formatNumber(permanova.pseudoF) << ", p "
              << engine::formatNumber(permanova.p) << "; " << significantEdges << " edges with q <= " << options.fdr
              << " (" << nameA << " vs " << nameB << ")";
    // Printed only when the network-based statistic found at least one component.
    if (!nbs.components.empty())
        std::cerr << "; largest network component " << nbs.components.front().size << " edges, family-wise p "
                  << engine::formatNumber(nbs.components.front().p);
    std::cerr << "; written to " << groupDir.string() << "\n";
    return 0;
}

} // namespace

int runGroupCommand(const fs::path& bidsDir, const fs::path& outputDir, const GroupOptions& options,
                    const std::string& commandLine)
{
    Run run{bidsDir, outputDir, options, commandLine};
    // A given seed, 0 included, is used as is. Otherwise random_device supplies one, which the
    // sidecars record so that the run can be repeated with --seed.
    run.seed = options.seedGiven ? options.seed : std::random_device{}();
    try {
        return run();
    } catch (const DesignError& e) {
        std::cerr << "varnholt-batch: " << e.what() << "\n";
        return 2;
    } catch (const SubjectFileError& e) {
        std::cerr << "varnholt-batch: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "varnholt-batch: " << e.what() << "\n";
        return 1;
    }
}
