/*
 * runParticipantLevel loads the atlas and finds the BOLD runs. It writes the dataset description,
 * then hands the runs out to a thread pool. Each thread claims the next run index from an atomic
 * counter and runs one RunJob on it. A run that throws is recorded as a failure, and the other
 * runs go on. RunJob::process follows a fixed order: header and repetition time, volume selections
 * from events, confounds, atlas resampling, region averages, cleaning, source checksums, the time
 * series file, then per selection the estimate, relmat, optional spanning tree and graph measures.
 * All log calls and run counters are shared through Context under one mutex.
 */
#include "participant.h"

#include "cleaning.h"
#include "confounds.h"
#include "derivativewriter.h"
#include "estimators.h"
#include "events.h"
#include "networkmeasures.h"
#include "niftiimage.h"
#include "regionaverages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What every run shares; the log is called under `mutex`.
struct Context
{
    // The request, log and atlas are borrowed. They outlive every job because runParticipantLevel
    // joins all threads before returning.
    const ParticipantRequest& request;
    const ParticipantLog& log;
    const Atlas& atlas;
    fs::path root;
    json atlasSources; // the atlas files with their checksums, hashed once
    std::mutex mutex;
    // Incremented by the workers under the mutex and read by progress() under the same lock.
    int runsDone = 0;
    int runsTotal = 0;

    // Warning callbacks from different runs never overlap, and a missing callback is simply
    // skipped.
    void warn(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (log.warning)
            log.warning(text);
    }
    void progress(const std::string& run, const std::string& step, Clock::time_point start)
    {
        // The counters and the callback are read under one lock, so each report sees a consistent
        // runsDone.
        std::lock_guard<std::mutex> lock(mutex);
        if (log.progress)
            log.progress({run, step, secondsSince(start), runsDone, runsTotal});
    }
};

json sourceOf(const fs::path& file, const fs::path& root)
{
    // The path is relative to the dataset root, and the whole file is hashed on each call.
    return {{"path", pathRelativeTo(file, root)}, {"sha256", sha256File(file)}};
}

// Rows of `series` in the selection's volumes, in order.
Eigen::MatrixXd selectRows(const Eigen::MatrixXd& series, const VolumeRanges& ranges)
{
    // Ranges are half-open [first, second). For example, {(0,10),(20,25)} gives 15 rows: volumes 0
    // to 9, then 20 to 24.
    int count = 0;
    for (const auto& r : ranges)
        count += r.second - r.first;
    Eigen::MatrixXd out(count, series.cols());
    int row = 0;
    for (const auto& r : ranges) {
        out.middleRows(row, r.second - r.first) = series.middleRows(r.first, r.second - r.first);
        row += r.second - r.first;
    }
    return out;
}

// Each range is written as a two-element array [first, second].
json rangesJson(const VolumeRanges& ranges)
{
    json out = json::array();
    for (const auto& r : ranges)
        out.push_back({r.first, r.second});
    return out;
}

// One RunJob handles one run. It holds references into Context and the run, so it must not outlive
// runParticipantLevel.
class RunJob
{
public:
    RunJob(Context& context, const BoldRun& run)
        : m_context(context)
        , m_run(run)
        , m_settings(context.request.settings)
    {}

    std::vector<std::string> process()
    {
        m_start = Clock::now();
        step("reading the header");
        // Only the header is read here, so a 3D image is refused before the atlas or the voxels
        // are touched.
        const NiftiHeader header = readNiftiHeader(m_run.bold.string());
        if (header.rank < 4)
            throw std::runtime_error(m_run.bold.string() + ": a " + std::to_string(header.rank) +
                                     "D image, not a 4D series of volumes");
        const int volumes = static_cast<int>(header.volumes());
        // The repetition time is needed before the selections, since it converts event onsets into
        // volumes.
        const double tr = repetitionTime(header);

        std::vector<Selection> selections;
        // An events table is required only when some scope other than Run was asked for.
        const bool needsEvents =
            std::any_of(m_settings.scopes.begin(), m_settings.scopes.end(), [](Scope s) { return s != Scope::Run; });
        if (needsEvents) {
            if (m_run.events.empty())
                throw std::runtime_error(m_run.bold.string() + ": no events table for --by condition or interval");
            selections =
                selectVolumes(readEvents(m_run.events.string()), tr, volumes, m_settings.scopes, m_run.events.string());
            const bool conditions = std::any_of(selections.begin(), selections.end(),
                                                [](const Selection& s) { return s.scope == Scope::Condition; });
            // When conditions were asked for but no selection has the Condition scope, this warns
            // instead of failing.
            if (!conditions && std::count(m_settings.scopes.begin(), m_settings.scopes.end(), Scope::Condition))
                m_context.warn(m_run.events.string() + ": no trial_type names a condition; no condition matrix");
        } else {
            selections = selectVolumes({}, tr, volumes, m_settings.scopes, {});
        }
        // No confounds gives a zero-column matrix, and regressOut then removes only the constant
        // and the optional trend.
        Eigen::MatrixXd confounds(volumes, 0);
        if (!m_settings.confounds.empty()) {
            if (m_run.confounds.empty())
                throw std::runtime_error(m_run.bold.string() +
                                         ": no confounds table (*_desc-confounds_timeseries.tsv)");
            confounds = readConfounds(m_run.confounds.string(), m_settings.confounds, volumes);
        }

        step("resampling the atlas");
        // The atlas is resampled per run, since runs may lie on different grids.
        const LabelImage labels = resampleLabels(m_context.atlas.image, header);
        const RegionAverages averages = regionSeries(header, labels);

        Eigen::MatrixXd series = averages.series;
        json replaced = json::object();
        if (!m_settings.confounds.empty() || m_settings.detrend) {
            step("cleaning");
            Cleaned cleaned = regressOut(series, confounds, m_settings.detrend);
            // A failed clean is reported against the confounds table.
            if (!cleaned.ok())
                throw std::runtime_error(m_run.confounds.string() + ": " + cleaned.error);
            series = std::move(cleaned.series);
            // replacedSamples follows the order of the confound names, and the loop is bounded by
            // both sizes.
            for (std::size_t c = 0; c < m_settings.confounds.size() && c < cleaned.replacedSamples.size(); ++c)
                replaced[m_settings.confounds[c]] = cleaned.replacedSamples[c];
        }

        step("checksums of the sources");
        // Sources are the BOLD file, its sidecars, the atlas files and then the confounds table.
        // The events source is kept apart, because it is added only to outputs that used the
        // events.
        m_sources = json::array({sourceOf(m_run.bold, m_context.root)});
        for (const fs::path& sidecar : m_run.sidecars)
            m_sources.push_back(sourceOf(sidecar, m_context.root));
        for (const json& source : m_context.atlasSources)
            m_sources.push_back(source);
        m_eventsSource = m_run.events.empty() ? json() : sourceOf(m_run.events, m_context.root);
        if (!m_settings.confounds.empty())
            m_sources.push_back(sourceOf(m_run.confounds, m_context.root));

        step("writing");
        writeTimeseries(series, averages, tr, replaced);

        std::vector<GraphMeasureRow> graphRows;
        for (const Selection& selection : selections) {
            step("estimating " + selection.label);
            // Each selection is estimated on its own rows only.
            Estimate e = estimate(selectRows(series, selection.ranges), m_settings.kind, m_settings.estimator);
            if (!e.defined) {
                std::string reason = e.reason;
                // The trailing period is dropped so the reason fits inside the warning sentence.
                if (!reason.empty() && reason.back() == '.')
                    reason.pop_back();
                m_context.warn(m_run.stem + " " + selection.label + ": " + reason + "; the matrix is written as n/a");
            }
            // The value mode changes e.matrix in place. The tree, the graph measures and
            // LeftOutNodes therefore all see the transformed values.
            applyValueMode(e.matrix, m_settings.values);
            const std::string name = relmatName(selection.label);
            writeRelmat(name, e.matrix, selection, e, tr, false);
            if (m_settings.spanningTree)
                writeRelmat(relmatName(selection.label + "MST"), maximumSpanningTree(e.matrix), selection, e, tr, true);
            if (m_settings.graphMeasures) {
                // Rows from every selection are tagged with their relmat name and gathered into
                // one table per run.
                auto rows = graphMeasures(e.matrix, m_context.atlas.names, name);
                graphRows.insert(graphRows.end(), rows.begin(), rows.end());
            }
        }
        if (m_settings.graphMeasures)
            writeGraphMeasures(graphRows);
        return m_written;
    }

private:
    void step(const std::string& what) { m_context.progress(m_run.stem, what, m_start); }

    double repetitionTime(const NiftiHeader& header)
    {
        // The sidecar takes precedence over the header, and m_trSource records which one was used.
        if (const auto tr = sidecarRepetitionTime(m_run)) {
            m_trSource = "sidecar";
            return *tr;
        }
        if (const auto tr = header.repetitionTimeSeconds()) {
            m_trSource = "NIfTI header";
            return *tr;
        }
        throw std::runtime_error(m_run.bold.string() +
                                 ": no RepetitionTime: no sidecar states it and the NIfTI header has no time step "
                                 "with a time unit");
    }

    RegionAverages regionSeries(const NiftiHeader& header, const LabelImage& labels)
    {
        const Atlas& atlas = m_context.atlas;
        std::vector<bool> inGrid(atlas.indices.size(), false);
        {
            std::vector<int32_t> present = presentLabels(labels);
            for (std::size_t i = 0; i < atlas.indices.size(); ++i)
                inGrid[i] = std::binary_search(present.begin(), present.end(), atlas.indices[i]);
        }
        // When no region at all lies in the grid, the run fails before the series is read.
        if (std::none_of(inGrid.begin(), inGrid.end(), [](bool b) { return b; }))
            throw std::runtime_error(m_run.bold.string() + ": no voxel of its grid lies in a region of the atlas " +
                                     atlas.imagePath.filename().string() + " (the images do not overlap)");
        // The BOLD file is opened a second time, this time to stream its volumes.
        NiftiReader reader(m_run.bold.string());
        auto last = Clock::now();
        RegionAverages averages = regionAverages(reader, labels, atlas.indices, [&](int64_t done, int64_t all) {
            // Progress is reported at most once every 0.1 s, and the final call is always
            // reported.
            if (secondsSince(last) > 0.1 || done == all) {
                last = Clock::now();
                step("region averages " + std::to_string(done) + "/" + std::to_string(all));
            }
        });
        // A series shorter than the header states is an error, not a shorter output.
        if (averages.series.rows() != header.volumes())
            throw std::runtime_error(m_run.bold.string() + ": fewer volumes than the header states");
        // Warns for each region whose label is absent from the resampled grid or that
        // regionAverages marks as missing.
        for (std::size_t i = 0; i < atlas.indices.size(); ++i)
            if (!inGrid[i] || averages.missing[i])
                m_context.warn(m_run.stem + ": region " + atlas.names[i] + " (label " +
                               std::to_string(atlas.indices[i]) + ") has no voxel in the grid of " +
                               m_run.bold.filename().string() + "; its series, rows and columns are n/a");
        return averages;
    }

    std::string prefix() const { return m_run.stem + "_seg-" + m_context.atlas.name; }
    std::string relmatName(const std::string& label) const
    {
        return prefix() + "_meas-" + measureName(m_settings.kind) + "_desc-" + label + "_relmat.tsv";
    }
    fs::path outputPath(const std::string& fileName) const
    {
        return m_context.request.outputDir / m_run.outputFolder / fileName;
    }
    void write(const std::string& fileName, const std::string& tsv, const json& sidecar)
    {
        // The TSV and its JSON sidecar share a name apart from the extension. Both are listed
        // relative to the output directory with forward slashes.
        const fs::path path = outputPath(fileName);
        fs::path jsonPath = path;
        jsonPath.replace_extension(".json");
        writeFileAtomically(path, tsv);
        writeJsonAtomically(jsonPath, sidecar);
        const fs::path relative = m_run.outputFolder / fileName;
        m_written.push_back(relative.generic_string());
        m_written.push_back(fs::path(relative).replace_extension(".json").generic_string());
    }

    json common() const
    {
        json j;
        j["NodeNames"] = m_context.atlas.names;
        j["Atlas"] = m_context.atlas.name;
        j["Confounds"] = m_settings.confounds;
        j["Detrend"] = m_settings.detrend;
        j["CommandLine"] = m_context.request.commandLine;
        return j;
    }

    void writeTimeseries(const Eigen::MatrixXd& series, const RegionAverages& averages, double tr, const json& replaced)
    {
        json j = common();
        j["RepetitionTime"] = tr;
        j["RepetitionTimeSource"] = m_trSource;
        j["VoxelCounts"] = averages.voxelCounts;
        j["NonFiniteSamples"] = averages.nonFiniteSamples;
        // For example, detrending with confounds gives "a constant, a linear trend and the
        // confound columns, fitted jointly...".
        std::string removed;
        if (!m_settings.confounds.empty() || m_settings.detrend) {
            removed = "a constant";
            if (m_settings.detrend)
                removed += ", a linear trend";
            if (!m_settings.confounds.empty())
                removed += " and the confound columns";
            removed += ", fitted jointly by least squares; the series are the residuals";
            j["ConfoundsMeanReplacedSamples"] = replaced;
        } else {
            removed = "nothing; the series are the region means";
        }
        j["Removed"] = removed;
        j["Sources"] = m_sources;
        write(prefix() + "_timeseries.tsv", timeseriesTsv(m_context.atlas.names, series), j);
    }

    void writeRelmat(const std::string& fileName, const Eigen::MatrixXd& matrix, const Selection& selection,
                     const Estimate& e, double tr, bool tree)
    {
        json j = common();
        j["Measure"] = measureName(m_settings.kind);
        j["Estimator"] = optionName(m_settings.estimator);
        j["Shrinkage"] = e.shrinkage ? json(*e.shrinkage) : json();
        j["ValueMode"] = optionName(m_settings.values);
        j["Scope"] = scopeName(selection.scope);
        // Condition is null for the Run scope and for a condition named "n/a".
        j["Condition"] =
            selection.scope == Scope::Run || selection.condition == "n/a" ? json() : json(selection.condition);
        j["VolumeRanges"] = rangesJson(selection.ranges);
        j["VolumeCount"] = selection.volumeCount();
        j["RepetitionTime"] = tr;
        j["SpanningTree"] = tree;
        j["Defined"] = e.defined;
        j["UndefinedReason"] = e.defined ? json() : json(e.reason);
        // Left-out nodes are those with a non-finite diagonal. When the estimate is undefined,
        // every node is listed instead.
        std::vector<std::string> leftOut;
        for (std::size_t i = 0; i < m_context.atlas.names.size(); ++i)
            if (!std::isfinite(e.matrix(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i))))
                leftOut.push_back(m_context.atlas.names[i]);
        j["LeftOutNodes"] = e.defined ? json(leftOut) : json(m_context.atlas.names);
        j["CovarianceDivisor"] = "T, the number of volumes";
        if (tree)
            j["Description"] = "Maximum spanning tree of the matrix with zero diagonal and exact symmetry: tree "
                               "edges hold the matrix value in both triangles, other entries 0; entries <= 0 are "
                               "no edges";
        json sources = m_sources;
        // The events source is added only when the selection came from the events.
        if (selection.scope != Scope::Run && !m_eventsSource.is_null())
            sources.push_back(m_eventsSource);
        j["Sources"] = sources;
        write(fileName, relmatTsv(m_context.atlas.names, matrix), j);
    }

    void writeGraphMeasures(const std::vector<GraphMeasureRow>& rows)
    {
        json j = common();
        j["Measure"] = measureName(m_settings.kind);
        j["Estimator"] = optionName(m_settings.estimator);
        j["ValueMode"] = optionName(m_settings.values);
        j["Description"] = "Graph measures of each relmat with zero diagonal and exact symmetry; entries <= 0 "
                           "are no edges, lengths are 1/w; regions left out of an estimate are n/a";
        j["Sources"] = m_sources;
        // Graph measures span all selections, so the events source is added whenever the run has
        // an events file.
        if (!m_eventsSource.is_null())
            j["Sources"].push_back(m_eventsSource);
        write(prefix() + "_graphmeasures.tsv", graphMeasuresTsv(rows), j);
    }

    Context& m_context;
    const BoldRun& m_run;
    const Settings& m_settings;
    Clock::time_point m_start;
    std::string m_trSource;
    json m_sources;
    json m_eventsSource;
    std::vector<std::string> m_written;
};

} // namespace

ParticipantResult runParticipantLevel(const ParticipantRequest& request, const ParticipantLog& log)
{
    std::vector<std::string> warnings;
    // Warnings from the atlas and from discovery are reported before any thread starts, so they
    // need no lock.
    const Atlas atlas = loadAtlas(request.atlas, request.atlasLabels, &warnings);
    Discovery discovery = discoverRuns(request.bidsDir, request.participants, request.tasks);
    for (const auto& w : discovery.warnings)
        warnings.push_back(w);
    for (const auto& w : warnings)
        if (log.warning)
            log.warning(w);
    if (discovery.runs.empty())
        throw std::runtime_error(request.bidsDir.string() +
                                 ": no BOLD run (sub-*/[ses-*/]func/*_bold.nii[.gz]) matches");

    // Every source path is written relative to this absolute, normalised root.
    Context context{request, log, atlas, fs::absolute(request.bidsDir).lexically_normal(), json::array(), {}, 0, 0};
    context.atlasSources.push_back(sourceOf(request.atlas, context.root));
    if (!request.atlasLabels.empty())
        context.atlasSources.push_back(sourceOf(request.atlasLabels, context.root));
    writeJsonAtomically(request.outputDir / "dataset_description.json",
                        datasetDescription("file://" + context.root.generic_string()));

    const auto& runs = discovery.runs;
    context.runsTotal = static_cast<int>(runs.size());
    // Each slot is written by the one thread that claimed its index, so the slots need no lock.
    std::vector<std::string> errors(runs.size());
    std::vector<std::vector<std::string>> written(runs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // next++ is atomic, so each index goes to exactly one thread, and every thread stops once
        // the counter passes the last run.
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            try {
                written[i] = RunJob(context, runs[i]).process();
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
            // runsDone is changed under the mutex because progress() reads it from other threads.
            std::lock_guard<std::mutex> lock(context.mutex);
            ++context.runsDone;
        }
    };
    // The thread count is held between 1 and the number of runs. For example, 8 requested with 3
    // runs gives 3: two spawned threads plus the caller.
    const int threads = std::max(1, std::min<int>(request.threads, static_cast<int>(runs.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    // The calling thread works as one of the workers.
    worker();
    for (auto& t : pool)
        t.join();

    ParticipantResult result;
    result.runs = static_cast<int>(runs.size());
    // Results are assembled in discovery order, whatever order the runs finished in.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!errors[i].empty())
            result.failures.push_back({runs[i].relativePath, errors[i]});
        result.written.insert(result.written.end(), written[i].begin(), written[i].end());
    }
    return result;
}

} // namespace engine
