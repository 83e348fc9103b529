// varnholt-batch's participant level on two BIDS datasets: a small one written by
// make_fixture.py with nibabel (good runs of every storage flavour, broken runs that must
// fail alone) and a few subjects of the demo dataset with its ground truth. Values are checked
// against region means and estimates computed independently with nibabel/numpy/scikit-learn.
#include "connectivity/estimation.h"
#include "connectivity/stats.h"
#include "demobids.h"
#include "derivativereader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

using nlohmann::json;

namespace {

// Stdout is kept as well, for --help and --version, whose text is checked together with stderr.
struct Outcome
{
    int status = -1;
    QString err;
    QString out;
};

// Two minutes per run; a process that did not exit normally gets status -1.
Outcome runBatch(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(VARNHOLT_BATCH), arguments);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

// True only for a normal exit with code 0; stderr is handed back either way for the failure
// message.
bool runPython(const QStringList& arguments, QString* error)
{
    QProcess p;
    p.start("/usr/bin/python3", arguments);
    p.waitForFinished(180000);
    *error = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Rows of a JSON array of arrays; null entries become NaN, and the column count comes from the
// first row, so an empty array gives a 0x0 matrix.
Eigen::MatrixXd fromJson(const json& rows)
{
    Eigen::MatrixXd m(rows.size(), rows.empty() ? 0 : rows[0].size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            m(r, c) = rows[r][c].is_null() ? std::nan("") : rows[r][c].get<double>();
    return m;
}

// Same NaN pattern, finite entries within `tol` relative to max(1, |expected|).
QString compare(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected, double tol)
{
    // A shape mismatch is reported before any entry is compared.
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols())
        return QString("size %1x%2, expected %3x%4")
            .arg(actual.rows())
            .arg(actual.cols())
            .arg(expected.rows())
            .arg(expected.cols());
    for (Eigen::Index i = 0; i < actual.rows(); ++i)
        for (Eigen::Index j = 0; j < actual.cols(); ++j) {
            const double a = actual(i, j), e = expected(i, j);
            // NaN must match NaN; otherwise the bound scales with max(1, |expected|): with tol
            // 1e-6, expected 0.5 allows 1e-6 and expected 200 allows 2e-4.
            if (std::isnan(a) != std::isnan(e) ||
                (!std::isnan(e) && std::abs(a - e) > tol * std::max(1.0, std::abs(e))))
                return QString("(%1,%2): %3, expected %4").arg(i).arg(j).arg(a, 0, 'g', 12).arg(e, 0, 'g', 12);
        }
    return {};
}

// Hex SHA-256 of the file's contents; an unreadable file gives an empty array, which cannot equal
// a recorded digest.
QByteArray sha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Regions whose series has a value in every volume: the ones estimated.
std::vector<int> presentRegions(const json& entry)
{
    const Eigen::MatrixXd series = fromJson(entry["series"]);
    std::vector<int> present;
    // A single NaN volume is enough to drop a region.
    for (Eigen::Index r = 0; r < series.cols(); ++r)
        if (series.col(r).allFinite())
            present.push_back(int(r));
    return present;
}

// Four kinds times two estimators give the eight output folders each dataset gets in initTestCase.
const char* const kKinds[] = {"correlation", "partial_correlation", "covariance", "precision"};
const char* const kEstimators[] = {"empirical", "ledoit-wolf"};
// Maps a --kind value to the meas- entity of the file name and to the sidecar's Measure.
const std::map<std::string, std::string> kMeasure{{"correlation", "PearsonCorrelation"},
                                                  {"partial_correlation", "PartialCorrelation"},
                                                  {"covariance", "Covariance"},
                                                  {"precision", "Precision"}};

// One dataset under test with its independent reference values.
struct Dataset
{
    QString bids, atlas, labels;
    std::string seg; // the atlas's seg- entity
    // Parsed reference.json: "good" runs by subject label, "bad" runs by subject with their file
    // name, region "names" and the "confounds" list.
    json reference;
    QStringList subjects; // the runs with reference values
    QString truth;        // ground_truth.json of the demo dataset
};

} // namespace

// Slow runs are made once in initTestCase into one temporary folder; the slots then only read
// their outputs.
class TestParticipant : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failingRunsAreReportedAlone_data();
    void failingRunsAreReportedAlone();
    void regionSeries_data();
    void regionSeries();
    void matrices_data();
    void matrices();
    void sidecarsNameTheirSources();
    void spanningTreesAreMaximal();
    void graphMeasures();
    void confoundRegression_data();
    void confoundRegression();
    void demoNearGroundTruth();
    void valueModes_data();
    void valueModes();
    void pluginPipelineGivesTheSameMatrices_data();
    void pluginPipelineGivesTheSameMatrices();
    void oneThreadWritesTheSameFiles();
    void progressOnlyOnATerminal();
    void usageErrors_data();
    void usageErrors();

private:
    // Every output lives under m_dir, removed with the test object.
    QString out(const QString& name) const { return m_dir.filePath(name); }
    static QStringList common(const Dataset& d) { return {"--atlas", d.atlas, "--atlas-labels", d.labels}; }
    // Builds <out>/<folder>/<stem>_seg-<seg>_<tail> from the reference entry of one run.
    static QString filePath(const QString& outDir, const Dataset& d, const json& entry, const std::string& tail)
    {
        return outDir + "/" +
               QString::fromStdString(entry["folder"].get<std::string>() + "/" + entry["stem"].get<std::string>() +
                                      "_seg-" + d.seg + "_" + tail);
    }
    // Kind "covariance" and label "run" give ..._seg-Lobes_meas-Covariance_desc-run_relmat.tsv for
    // the fixture.
    static QString relmatPath(const QString& outDir, const Dataset& d, const json& entry, const std::string& kind,
                              const std::string& label)
    {
        return filePath(outDir, d, entry, "meas-" + kMeasure.at(kind) + "_desc-" + label + "_relmat.tsv");
    }
    // Rows "<set> sub-<L>" with columns set and subject, for the runs whose reference has `key`.
    void subjectRows(const char* key = "series") const;

    QTemporaryDir m_dir;
    std::map<QString, Dataset> m_sets; // "fixture", "demo"
    // Its stderr is also read by several slots for warnings and failure lines.
    Outcome m_main;                    // fixture: every subject, every scope, trees and graph measures, 2 threads
};

// Builds both datasets and their reference values, then runs every batch call the data-driven
// slots read from; a failure here skips all of them.
void TestParticipant::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // The Python script writes the fixture dataset and its reference.json under out("fixture").
    QVERIFY2(runPython({QStringLiteral(FIXTURE_DIR "/make_fixture.py"), out("fixture")}, &error), qPrintable(error));
    Dataset& fixture = m_sets["fixture"];
    fixture.bids = out("fixture/bids");
    fixture.atlas = out("fixture/atlas/tpl-Fix_atlas-Lobes_dseg.nii.gz");
    fixture.labels = out("fixture/atlas/tpl-Fix_atlas-Lobes_dseg.tsv");
    fixture.seg = "Lobes";
    fixture.reference = json::parse(std::ifstream(out("fixture/reference.json").toStdString()));

    // Demo subjects: the .nii run, the int16 one, the NIfTI-2 one, the one with its own TR.
    demodata::BidsResult demo;
    std::string demoError;
    QVERIFY2(demodata::generateBids(out("demo").toStdString(), &demo, &demoError), demoError.c_str());
    // Reference values are computed only for demo subjects 02 to 05.
    QVERIFY2(runPython({QStringLiteral(FIXTURE_DIR "/demo_reference.py"), out("demo"), out("demo/reference.json"), "02",
                        "03", "04", "05"},
                       &error),
             qPrintable(error));
    Dataset& d = m_sets["demo"];
    d.bids = QString::fromStdString(demo.bids);
    d.atlas = QString::fromStdString(demo.atlas);
    d.labels = QString::fromStdString(demo.labels);
    d.seg = "demo";
    d.truth = QString::fromStdString(demo.truth);
    d.reference = json::parse(std::ifstream(out("demo/reference.json").toStdString()));

    // The runs with reference values are the keys of "good", per dataset.
    for (auto& [name, set] : m_sets)
        for (const auto& [sub, entry] : set.reference["good"].items())
            set.subjects << QString::fromStdString(sub);

    // One run over every fixture subject, broken ones included, with all three scopes, trees and
    // graph measures.
    m_main = runBatch(QStringList{fixture.bids, out("fixture/main"), "participant"} + common(fixture) +
                      QStringList{"--by", "run", "--by", "condition", "--by", "interval", "--spanning-tree",
                                  "--graph-measures", "--threads", "2"});
    // Exit status 1: some runs failed, yet the run went on.
    QCOMPARE(m_main.status, 1);
    // Every kind and estimator, and the cleaned series, over the runs with reference values.
    for (const auto& [name, set] : m_sets) {
        // Restricting to the reference subjects keeps the broken fixture runs out of these calls,
        // which must exit 0.
        const QStringList select = QStringList{"--participant-label"} + set.subjects;
        for (const char* kind : kKinds)
            for (const char* estimator : kEstimators) {
                // Output goes to "<set>/<kind>-<estimator>", e.g. "fixture/precision-ledoit-wolf",
                // where matrices() reads it.
                const Outcome o =
                    runBatch(QStringList{set.bids, out(QString("%1/%2-%3").arg(name, kind, estimator)), "participant"} +
                             select + common(set) +
                             QStringList{"--kind", kind, "--estimator", estimator, "--by", "run", "--by", "condition",
                                         "--by", "interval", "--threads", "2"});
                QVERIFY2(o.status == 0, qPrintable(o.err));
            }
        QStringList confounds;
        for (const auto& c : set.reference["confounds"])
            confounds << QString::fromStdString(c.get<std::string>());
        // Only runs whose reference has a "cleaned" series take part in the confound run.
        QStringList withConfounds{"--participant-label"};
        for (const auto& [sub, entry] : set.reference["good"].items())
            if (entry.contains("cleaned"))
                withConfounds << QString::fromStdString(sub);
        // The cleaned run scopes by run and condition only, with no intervals.
        const Outcome o =
            runBatch(QStringList{set.bids, out(name + "/cleaned"), "participant"} + withConfounds + common(set) +
                     QStringList{"--confounds", confounds.join(','), "--detrend", "--by", "run", "--by", "condition",
                                 "--threads", "2"});
        QVERIFY2(o.status == 0, qPrintable(o.err));
    }
}

// Builds data rows for the slots that share it; runs whose reference lacks `key` get no row.
void TestParticipant::subjectRows(const char* key) const
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("subject");
    for (const auto& [name, set] : m_sets)
        for (const QString& sub : set.subjects)
            if (set.reference["good"][sub.toStdString()].contains(key))
                QTest::newRow(qPrintable(name + " sub-" + sub)) << name << sub;
}

// Subjects 06 to 11 are each broken one way; the reason is a fragment of their failure line in the
// main run.
void TestParticipant::failingRunsAreReportedAlone_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("reason");
    QTest::newRow("corrupt file") << "06"
                                  << "NIfTI";
    QTest::newRow("truncated file") << "07"
                                    << "truncated";
    QTest::newRow("3D image") << "08"
                              << "not a 4D series";
    QTest::newRow("missing TR") << "09"
                                << "no RepetitionTime";
    QTest::newRow("events past the run") << "10"
                                         << "ends after the run";
    QTest::newRow("atlas without overlap") << "11"
                                           << "do not overlap";
}

void TestParticipant::failingRunsAreReportedAlone()
{
    QFETCH(QString, subject);
    QFETCH(QString, reason);
    const Dataset& set = m_sets.at("fixture");
    // The "bad" entry names the broken run's file, which the failure line repeats.
    const QString file = QString::fromStdString(set.reference["bad"][subject.toStdString()].get<std::string>());
    const QString line = QString("error: run sub-%1/func/%2 failed:").arg(subject, file);
    const int at = m_main.err.indexOf(line);
    QVERIFY2(at >= 0, qPrintable(m_main.err));
    // The message runs from the start of the failure line to the next newline.
    const QString message = m_main.err.mid(at, m_main.err.indexOf('\n', at) - at);
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(!QDir(out("fixture/main/sub-" + subject)).exists(), "a failed run left files behind");
    // The good runs were all written despite the failures.
    for (const QString& good : set.subjects)
        QVERIFY(QFile::exists(
            relmatPath(out("fixture/main"), set, set.reference["good"][good.toStdString()], "correlation", "run")));
    // The total counts the six broken subjects: N good runs give "N of N+6 runs written".
    QVERIFY(
        m_main.err.contains(QString("%1 of %2 runs written").arg(set.subjects.size()).arg(set.subjects.size() + 6)));
}

void TestParticipant::regionSeries_data()
{
    subjectRows();
}

// Every output folder holds the region series; the correlation-empirical one is read here.
void TestParticipant::regionSeries()
{
    QFETCH(QString, set);
    QFETCH(QString, subject);
    const Dataset& d = m_sets.at(set);
    const json& entry = d.reference["good"][subject.toStdString()];
    // The series must match the reference region means to 1e-6, NaN where the reference has null.
    const engine::Timeseries t =
        engine::readTimeseries(filePath(out(set + "/correlation-empirical"), d, entry, "timeseries.tsv").toStdString());
    const QString diff = compare(t.series, fromJson(entry["series"]), 1e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(t.names, d.reference["names"].get<std::vector<std::string>>());
    QCOMPARE(t.sidecar["VoxelCounts"], entry["voxelCounts"]);
    QCOMPARE(t.sidecar["NonFiniteSamples"], entry["nonFinite"]);
    QCOMPARE(t.sidecar["RepetitionTime"].get<double>(), entry["tr"].get<double>());
    QCOMPARE(t.sidecar["NodeNames"], d.reference["names"]);
    QCOMPARE(t.sidecar["Detrend"], json(false));
    if (set == "fixture") {
        // The label missing from the grid is named in a warning; the label missing from the table too.
        QVERIFY(
            m_main.err.contains(QString::fromStdString(entry["stem"].get<std::string>()) + ": region Ghost (label 9)"));
        QVERIFY(m_main.err.contains("label 7 is not in"));
    }
}

// Reference matrix keys have the form "kind/estimator/label", e.g. "precision/ledoit-wolf/run",
// split into three data columns.
void TestParticipant::matrices_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("estimator");
    QTest::addColumn<QString>("label");
    for (const auto& [name, set] : m_sets)
        for (const QString& sub : set.subjects)
            for (const auto& [key, value] : set.reference["good"][sub.toStdString()]["matrices"].items()) {
                const QStringList parts = QString::fromStdString(key).split('/');
                QTest::newRow(qPrintable(name + " sub-" + sub + " " + QString::fromStdString(key)))
                    << name << sub << parts[0] << parts[1] << parts[2];
            }
}

void TestParticipant::matrices()
{
    QFETCH(QString, set);
    QFETCH(QString, subject);
    QFETCH(QString, kind);
    QFETCH(QString, estimator);
    QFETCH(QString, label);
    const Dataset& d = m_sets.at(set);
    const json& entry = d.reference["good"][subject.toStdString()];
    // The reference matrix for this combination, looked up by the same key the row was built from.
    const json& expected = entry["matrices"][(kind + "/" + estimator + "/" + label).toStdString()];
    const engine::Relmat r = engine::readRelmat(
        relmatPath(out(set + "/" + kind + "-" + estimator), d, entry, kind.toStdString(), label.toStdString())
            .toStdString());
    const Eigen::MatrixXd want = fromJson(expected["matrix"]);
    // Precision entries grow with 1 / variance; the comparison is relative.
    const QString diff = compare(r.matrix, want, 2e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    const json& s = r.sidecar;
    QCOMPARE(s["Measure"].get<std::string>(), kMeasure.at(kind.toStdString()));
    QCOMPARE(s["Estimator"].get<std::string>(), estimator.toStdString());
    QCOMPARE(s["ValueMode"].get<std::string>(), std::string("signed"));
    QCOMPARE(s["SpanningTree"], json(false));
    QCOMPARE(s["NodeNames"], d.reference["names"]);
    // A matrix counts as defined when any entry is not NaN; the sidecar must agree.
    const bool defined = !want.array().isNaN().all();
    QCOMPARE(s["Defined"].get<bool>(), defined);
    // Shrinkage is compared only for defined Ledoit-Wolf estimates and must be null for the
    // empirical one; an undefined Ledoit-Wolf estimate is not checked.
    if (estimator == "ledoit-wolf" && defined)
        QVERIFY2(std::abs(s["Shrinkage"].get<double>() - expected["shrinkage"].get<double>()) < 1e-9,
                 qPrintable(QString::fromStdString(s["Shrinkage"].dump())));
    else if (estimator == "empirical")
        QVERIFY(s["Shrinkage"].is_null());
    // Volume ranges as [start, end) pairs of the reference's volume list.
    std::vector<int> volumes;
    // Each range is [start, end): [[0,3],[5,7]] expands to 0, 1, 2, 5, 6, compared with the
    // reference's list.
    for (const auto& range : s["VolumeRanges"])
        for (int v = range[0].get<int>(); v < range[1].get<int>(); ++v)
            volumes.push_back(v);
    QCOMPARE(volumes, entry["ranges"][label.toStdString()].get<std::vector<int>>());
    // The scope follows from the label: "run", a label starting with "interval", or else a
    // condition.
    const std::string scope = label == "run" ? "run" : label.startsWith("interval") ? "interval" : "condition";
    QCOMPARE(s["Scope"].get<std::string>(), scope);
    if (scope == "run")
        QVERIFY(s["Condition"].is_null());
    else if (scope == "condition")
        QCOMPARE(QString::fromStdString(s["Condition"].get<std::string>()).remove('-'), label);
    else
        QVERIFY(s["Condition"].is_string());
}

// Checks that every relmat sidecar of the main run has its keys and its sources with matching
// hashes, then the dataset description, and that no hidden temporary file remains.
void TestParticipant::sidecarsNameTheirSources()
{
    const Dataset& set = m_sets.at("fixture");
    const QString root = out("fixture/main");
    const auto relmats = engine::findRelmats(root.toStdString());
    // Per subject, 8 scopes each written as a matrix and as its tree.
    QCOMPARE(int(relmats.size()), set.subjects.size() * 2 * 8); // 8 scopes, each with its tree
    for (const auto& f : relmats) {
        const json s = engine::readSidecar(f.path);
        for (const char* key : {"Measure", "Estimator", "Shrinkage", "ValueMode", "Scope", "Condition", "VolumeRanges",
                                "SpanningTree", "NodeNames", "Sources", "CommandLine"})
            QVERIFY2(s.contains(key), qPrintable(QString::fromStdString(f.path.string()) + " lacks " + key));
        QCOMPARE(s["SpanningTree"].get<bool>(), f.spanningTree);
        QVERIFY(s["CommandLine"].get<std::string>().find("--spanning-tree") != std::string::npos);
        bool hasBold = false, hasEvents = false;
        for (const auto& source : s["Sources"]) {
            QString path = QString::fromStdString(source["path"].get<std::string>());
            // Relative source paths are taken from the dataset root.
            if (QDir::isRelativePath(path))
                path = set.bids + "/" + path;
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QCOMPARE(QByteArray::fromStdString(source["sha256"].get<std::string>()), sha256(path));
            hasBold |= path.contains("_bold.nii");
            hasEvents |= path.endsWith("_events.tsv");
        }
        QVERIFY(hasBold);
        // Only condition and interval scopes read the events file.
        QCOMPARE(hasEvents, s["Scope"] != "run");
    }
    const json d = json::parse(std::ifstream(QDir(root).filePath("dataset_description.json").toStdString()));
    QCOMPARE(d["DatasetType"].get<std::string>(), std::string("derivative"));
    QCOMPARE(d["GeneratedBy"][0]["Name"].get<std::string>(), std::string("varnholt-batch"));
    QVERIFY(d["GeneratedBy"][0]["Version"].is_string());
    QVERIFY(d["SourceDatasets"].is_array() && !d["SourceDatasets"].empty());
    // Nothing left under a temporary name.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QVERIFY2(!QFileInfo(file).fileName().startsWith('.'), qPrintable(file));
    }
}

// For each tree of the main run, checks its structure against the matrix it came from: tree edges
// carry positive matrix values, it has one edge fewer than nodes per positive component, and no
// edge left out beats its tree path.
void TestParticipant::spanningTreesAreMaximal()
{
    int trees = 0;
    for (const auto& f : engine::findRelmats(out("fixture/main").toStdString())) {
        if (!f.spanningTree)
            continue;
        std::string matrixPath = f.path.string();
        // Removing the three letters "MST" before "_relmat" gives the path of the matrix the tree
        // was built from.
        matrixPath.erase(matrixPath.find("MST_relmat"), 3);
        const Eigen::MatrixXd w = engine::readRelmat(matrixPath).matrix;
        const Eigen::MatrixXd t = engine::readRelmat(f.path).matrix;
        const QString where = QString::fromStdString(f.path.filename().string());
        const int n = 5;                          // the sixth region (Ghost) has no voxel and is no node
        if (!w.topLeftCorner(n, n).allFinite()) { // undefined interval: the tree is n/a as well
            QVERIFY2(t.array().isNaN().all(), qPrintable(where));
            continue;
        }
        ++trees;
        // The Ghost row and column must be NaN in the tree as well.
        QVERIFY2(t.row(n).array().isNaN().all() && t.col(n).array().isNaN().all(), qPrintable(where));
        // Tree edges hold the matrix value, symmetric, zero diagonal; the positive graph's
        // components need n - components edges.
        std::vector<int> parent(n);
        for (int i = 0; i < n; ++i)
            parent[i] = i;
        // Union-find with path compression over the positive edges of the matrix.
        std::function<int(int)> find = [&](int i) { return parent[i] == i ? i : parent[i] = find(parent[i]); };
        int edges = 0;
        for (int i = 0; i < n; ++i) {
            QCOMPARE(t(i, i), 0.0);
            for (int j = i + 1; j < n; ++j) {
                QCOMPARE(t(i, j), t(j, i));
                if (t(i, j) != 0) {
                    ++edges;
                    QVERIFY2(t(i, j) == w(i, j) && w(i, j) > 0, qPrintable(where));
                }
                // Components are taken from every positive matrix edge, not only the tree's.
                if (w(i, j) > 0)
                    parent[find(i)] = find(j);
            }
        }
        int components = 0;
        for (int i = 0; i < n; ++i)
            components += find(i) == i;
        // A maximum spanning forest has n minus components edges: 5 nodes in one positive
        // component need 4.
        QCOMPARE(edges, n - components);
        // Cycle property: an edge left out is no heavier than the lightest edge on the tree
        // path between its ends.
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) {
                // Only positive matrix edges left out of the tree are tested.
                if (t(a, b) != 0 || !(w(a, b) > 0))
                    continue;
                // Depth-first search from a over tree edges; lightest holds the smallest weight on
                // the path to each node, -1 for not yet reached.
                std::vector<double> lightest(n, -1);
                std::vector<int> stack{a};
                lightest[a] = INFINITY;
                while (!stack.empty()) {
                    const int u = stack.back();
                    stack.pop_back();
                    for (int v = 0; v < n; ++v)
                        if (t(u, v) > 0 && lightest[v] < 0) {
                            lightest[v] = std::min(lightest[u], t(u, v));
                            stack.push_back(v);
                        }
                }
                // Since a and b share a positive edge they are in one component, so b is reached;
                // the 1e-7 allows for rounding in the written values.
                QVERIFY2(lightest[b] >= w(a, b) - 1e-7,
                         qPrintable(QString("%1: edge (%2,%3) heavier than its tree path").arg(where).arg(a).arg(b)));
            }
    }
    QVERIFY(trees > 0);
}

// Rebuilds degree and strength from each relmat and checks them against the graph-measure rows;
// other node measures need only be finite and non-negative.
void TestParticipant::graphMeasures()
{
    const Dataset& set = m_sets.at("fixture");
    const auto names = set.reference["names"].get<std::vector<std::string>>();
    for (const QString& sub : set.subjects) {
        const QString path =
            filePath(out("fixture/main"), set, set.reference["good"][sub.toStdString()], "graphmeasures.tsv");
        const auto rows = engine::readGraphMeasures(path.toStdString());
        QCOMPARE(int(rows.size()), 8 * (6 * 6 + 1)); // 8 matrices; 6 node measures of 6 regions; 1 global
        for (const auto& row : rows) {
            const QString where = QString::fromStdString(row.relmat + " " + row.node + " " + row.measure);
            const Eigen::MatrixXd w =
                engine::readRelmat(QFileInfo(path).dir().filePath(QString::fromStdString(row.relmat)).toStdString())
                    .matrix;
            // Only the five regions with voxels decide whether the matrix is defined.
            const bool defined = w.topLeftCorner(5, 5).allFinite();
            if (row.node == "Ghost" || !defined) {
                QVERIFY2(std::isnan(row.value), qPrintable(where));
                continue;
            }
            if (row.measure == "global_efficiency") {
                QCOMPARE(row.node, std::string("n/a"));
                QVERIFY2(row.value >= 0 && row.value <= 1.0 + 1e-6, qPrintable(where));
                continue;
            }
            // A node name not in the list gives an index equal to the list size, which fails the
            // check below.
            const int i = int(std::find(names.begin(), names.end(), row.node) - names.begin());
            QVERIFY2(i < 5, qPrintable(where));
            // Degree counts positive off-diagonal entries of the row and strength sums them;
            // weights of zero or less count for neither.
            double degree = 0, strength = 0;
            for (int j = 0; j < 5; ++j)
                if (j != i && w(i, j) > 0) {
                    degree += 1;
                    strength += w(i, j);
                }
            if (row.measure == "degree")
                QVERIFY2(row.value == degree, qPrintable(where));
            else if (row.measure == "strength")
                QVERIFY2(std::abs(row.value - strength) < 1e-5, qPrintable(where));
            else
                QVERIFY2(std::isfinite(row.value) && row.value >= 0, qPrintable(where));
        }
    }
}

void TestParticipant::confoundRegression_data()
{
    subjectRows("cleaned");
}

// Checks the cleaned series and correlation against the reference, the sidecars naming the
// confounds and their source file, and, on the fixture, the mean fill and the refusal of an
// unknown column.
void TestParticipant::confoundRegression()
{
    QFETCH(QString, set);
    QFETCH(QString, subject);
    const Dataset& d = m_sets.at(set);
    const json& entry = d.reference["good"][subject.toStdString()];
    const QString dir = out(set + "/cleaned");
    const engine::Timeseries t = engine::readTimeseries(filePath(dir, d, entry, "timeseries.tsv").toStdString());
    QString diff = compare(t.series, fromJson(entry["cleaned"]), 1e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(t.sidecar["Confounds"], d.reference["confounds"]);
    QCOMPARE(t.sidecar["Detrend"], json(true));
    const engine::Relmat r = engine::readRelmat(relmatPath(dir, d, entry, "correlation", "run").toStdString());
    diff = compare(r.matrix, fromJson(entry["cleanedCorrelation"]), 2e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    bool confoundsSource = false;
    for (const auto& source : r.sidecar["Sources"])
        confoundsSource |= source["path"].get<std::string>().find("desc-confounds") != std::string::npos;
    QVERIFY(confoundsSource);
    QCOMPARE(r.sidecar["Confounds"], d.reference["confounds"]);

    if (set == "fixture") {
        // The "n/a" in the first row took the column mean; a column the table lacks fails the run.
        QCOMPARE(t.sidecar["ConfoundsMeanReplacedSamples"]["trans_x"].get<int>(), 1);
        // A confound column the table lacks fails the run (status 1), not the option parsing
        // (status 2).
        const Outcome missing =
            runBatch(QStringList{d.bids, out("cleaned-missing"), "participant", "--participant-label", subject} +
                     common(d) + QStringList{"--confounds", "trans_x,nosuch"});
        QCOMPARE(missing.status, 1);
        QVERIFY2(missing.err.contains("no column \"nosuch\""), qPrintable(missing.err));
    }
}

// Checks the demo runs against the generator's truth: voxel counts per region, mean control
// correlations near the population values, and the condition edge stronger in faces.
void TestParticipant::demoNearGroundTruth()
{
    const Dataset& d = m_sets.at("demo");
    const json truth = json::parse(std::ifstream(d.truth.toStdString()));
    const auto names = d.reference["names"].get<std::vector<std::string>>();
    const int n = int(names.size());
    // Voxel counts after resampling, as the generator planned them.
    std::vector<int64_t> planned;
    for (const auto& region : truth["regions"])
        planned.push_back(region["bold_voxels"].get<int64_t>());
    // The cleaned correlations of the control subjects, averaged, against the population values;
    // the condition-only edge is stronger in "faces" than in "houses".
    Eigen::MatrixXd mean = Eigen::MatrixXd::Zero(n, n), faces = mean, houses = mean;
    int subjects = 0;
    const auto controls = truth["groups"]["control"].get<std::vector<std::string>>();
    for (const QString& sub : d.subjects) {
        const json& entry = d.reference["good"][sub.toStdString()];
        const engine::Timeseries t =
            engine::readTimeseries(filePath(out("demo/cleaned"), d, entry, "timeseries.tsv").toStdString());
        // Checked for every subject, controls or not.
        QCOMPARE(t.sidecar["VoxelCounts"].get<std::vector<int64_t>>(), planned);
        if (std::find(controls.begin(), controls.end(), sub.toStdString()) == controls.end())
            continue;
        ++subjects;
        const QString dir = out("demo/cleaned");
        mean += engine::readRelmat(relmatPath(dir, d, entry, "correlation", "run").toStdString()).matrix;
        faces += engine::readRelmat(relmatPath(dir, d, entry, "correlation", "faces").toStdString()).matrix;
        houses += engine::readRelmat(relmatPath(dir, d, entry, "correlation", "houses").toStdString()).matrix;
    }
    // At least three control subjects must be among the reference runs for the mean to mean
    // anything.
    QVERIFY(subjects >= 3);
    mean /= subjects;
    const Eigen::MatrixXd expected = fromJson(truth["correlation"]["control"]["run"]);
    double error = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                error += std::abs(mean(i, j) - expected(i, j));
    // Mean absolute error over the n(n-1) off-diagonal entries.
    error /= n * (n - 1);
    QVERIFY2(error < 0.08, qPrintable(QString("mean absolute error %1").arg(error)));
    const auto edge = truth["condition_edge"]["regions"];
    // An unknown name gives n, which the check below rejects.
    const auto at = [&](const std::string& name) {
        return int(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const int a = at(edge[0].get<std::string>()), b = at(edge[1].get<std::string>());
    QVERIFY(a < n && b < n);
    QCOMPARE(truth["condition_edge"]["coupled_during"].get<std::string>(), std::string("faces"));
    // faces and houses are sums, so the bound 0.2 * subjects means the mean difference exceeds
    // 0.2.
    QVERIFY2(faces(a, b) - houses(a, b) > 0.2 * subjects,
             qPrintable(QString("faces %1, houses %2").arg(faces(a, b) / subjects).arg(houses(a, b) / subjects)));
}

void TestParticipant::valueModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("absolute") << "absolute";
    QTest::newRow("positive") << "positive";
    QTest::newRow("negative") << "negative";
}

void TestParticipant::valueModes()
{
    QFETCH(QString, mode);
    const Dataset& d = m_sets.at("fixture");
    const QString dir = out("values-" + mode);
    const Outcome o = runBatch(QStringList{d.bids, dir, "participant", "--participant-label", "01"} + common(d) +
                               QStringList{"--values", mode});
    // Each mode writes its own folder, so the rows do not overwrite each other.
    QVERIFY2(o.status == 0, qPrintable(o.err));
    const json& entry = d.reference["good"]["01"];
    const Eigen::MatrixXd s = fromJson(entry["matrices"]["correlation/empirical/run"]["matrix"]);
    Eigen::MatrixXd want = s;
    for (Eigen::Index i = 0; i < s.rows(); ++i)
        for (Eigen::Index j = 0; j < s.cols(); ++j) {
            const double x = s(i, j);
            if (i == j || std::isnan(x))
                continue; // the diagonal as estimated; NaN stays NaN in every mode
            want(i, j) = mode == "absolute" ? std::abs(x) : mode == "positive" ? (x >= 0 ? x : 0) : (x < 0 ? -x : 0);
        }
    const engine::Relmat r = engine::readRelmat(relmatPath(dir, d, entry, "correlation", "run").toStdString());
    const QString diff = compare(r.matrix, want, 1e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(r.sidecar["ValueMode"].get<std::string>(), mode.toStdString());
}

void TestParticipant::pluginPipelineGivesTheSameMatrices_data()
{
    subjectRows();
}

// Feeds the engine's series into the plug-in's estimation functions and requires the same
// off-diagonal values as the engine's relmats, within 1e-5.
void TestParticipant::pluginPipelineGivesTheSameMatrices()
{
    // The engine's region series through the plug-in's own single-precision pipeline.
    QFETCH(QString, set);
    QFETCH(QString, subject);
    const Dataset& d = m_sets.at(set);
    const json& entry = d.reference["good"][subject.toStdString()];
    // Only regions with a value in every volume enter the plug-in data, so plug-in index r stands
    // for engine region regions[r].
    const std::vector<int> regions = presentRegions(entry);
    const Eigen::MatrixXd series =
        engine::readTimeseries(filePath(out(set + "/correlation-empirical"), d, entry, "timeseries.tsv").toStdString())
            .series;
    Matrix data(int(regions.size()), series.rows()); // one region per row
    for (std::size_t r = 0; r < regions.size(); ++r)
        data.row(int(r)) = series.col(regions[r]).transpose().cast<float>();
    // Whole run for both measures; each event interval for correlation (the plug-in's intervals
    // count volumes from 1, both ends inclusive).
    struct Case
    {
        const char* kind;
        Matrix (*measure)(const Matrix&);
        std::string label;
        estimation::Intervals intervals; // empty: the whole run
    };
    std::vector<Case> cases{{"correlation", &stats::corr, "run", {}},
                            {"partial_correlation", &stats::partial_corr, "run", {}}};
    // Interval labels with at least three volumes become cases; 0-based volumes 4 to 9 become the
    // interval {5, 10}.
    for (const auto& [label, volumes] : entry["ranges"].items()) {
        const auto v = volumes.get<std::vector<int>>();
        // rfind with position 0 tests for the "interval" prefix.
        if (label.rfind("interval", 0) == 0 && v.size() >= 3)
            cases.push_back({"correlation", &stats::corr, label, {{v.front() + 1, v.back() + 1}}});
    }
    for (const Case& c : cases) {
        const MatrixList plugin = c.intervals.empty() ? estimation::estimateWholeRun(data, c.measure)
                                                      : estimation::estimatePerInterval(data, c.measure, c.intervals);
        // One interval or the whole run gives a single matrix.
        QCOMPARE(int(plugin.size()), 1);
        const Eigen::MatrixXd engineMatrix =
            engine::readRelmat(
                relmatPath(out(set + "/" + c.kind + "-empirical"), d, entry, c.kind, c.label).toStdString())
                .matrix;
        // Diagonals are skipped; plug-in entry (i, j) is compared with the engine entry of regions
        // i and j.
        for (std::size_t i = 0; i < regions.size(); ++i)
            for (std::size_t j = 0; j < regions.size(); ++j)
                if (i != j)
                    QVERIFY2(std::abs(plugin[0](int(i), int(j)) - engineMatrix(regions[i], regions[j])) < 1e-5,
                             qPrintable(QString("%1 %2 (%3,%4): plug-in %5, engine %6")
                                            .arg(c.kind, QString::fromStdString(c.label))
                                            .arg(i)
                                            .arg(j)
                                            .arg(plugin[0](int(i), int(j)))
                                            .arg(engineMatrix(regions[i], regions[j]))));
    }
}

// Repeats the main run on one thread and requires every TSV it writes to equal the two-thread file
// byte for byte; sidecars are left out.
void TestParticipant::oneThreadWritesTheSameFiles()
{
    const Dataset& d = m_sets.at("fixture");
    const QString dir = out("fixture/one-thread");
    const Outcome o = runBatch(QStringList{d.bids, dir, "participant"} + common(d) +
                               QStringList{"--by", "run", "--by", "condition", "--by", "interval", "--spanning-tree",
                                           "--graph-measures", "--threads", "1"});
    // The same broken runs fail, so the exit code is 1 here too.
    QCOMPARE(o.status, 1);
    int files = 0;
    QDirIterator it(dir, {"*.tsv"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The same relative path under the main run's folder.
        QFile a(path), b(out("fixture/main") + path.mid(dir.size()));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(path));
        ++files;
    }
    QVERIFY(files > 0);
}

// The main run's stderr went to a pipe and must hold no progress line; a run under a
// pseudo-terminal must.
void TestParticipant::progressOnlyOnATerminal()
{
    // In a pipe: messages only.
    QVERIFY2(!m_main.err.contains("done]") && !m_main.err.contains('\r'), qPrintable(m_main.err));
    // On a terminal (a pseudo-terminal from script(1)): the progress line names run and step.
    const Dataset& d = m_sets.at("fixture");
    QStringList command{QStringLiteral(VARNHOLT_BATCH), d.bids, out("terminal"), "participant",
                        "--participant-label",          "01"};
    command += common(d);
    // Single quotes keep each argument one word for the shell that script starts.
    for (QString& part : command)
        part = "'" + part + "'";
    QProcess p;
    // script's -q silences its own messages, -e passes the command's exit code on, -c gives the
    // command, and /dev/null drops the typescript file.
    p.start("script", {"-qec", command.join(' '), "/dev/null"});
    QVERIFY(p.waitForFinished(60000));
    const QString terminal = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(terminal.contains("[0/1 done] sub-01_task-rest: region averages"), qPrintable(terminal));
    QVERIFY2(terminal.contains(" s)"), qPrintable(terminal)); // elapsed time
}

// BIDS, ATLAS and o are placeholders swapped for real paths in usageErrors; an empty message
// matches any output.
void TestParticipant::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString bids = "BIDS", atlas = "ATLAS";
    QTest::newRow("no level") << QStringList{bids, "o"} << 2 << "";
    QTest::newRow("unknown level") << QStringList{bids, "o", "sideways"} << 2 << "";
    QTest::newRow("missing dataset") << QStringList{"/nonexistent", "o", "participant", "--atlas", atlas} << 2 << "";
    QTest::newRow("no atlas") << QStringList{bids, "o", "participant"} << 2 << "--atlas";
    QTest::newRow("unknown kind") << QStringList{bids, "o", "participant", "--atlas", atlas, "--kind", "mutual"} << 2
                                  << "--kind";
    QTest::newRow("unknown estimator") << QStringList{bids, "o", "participant", "--atlas", atlas, "--estimator", "oas"}
                                       << 2 << "--estimator";
    QTest::newRow("unknown scope") << QStringList{bids, "o", "participant", "--atlas", atlas, "--by", "block"} << 2
                                   << "--by";
    QTest::newRow("zero threads") << QStringList{bids, "o", "participant", "--atlas", atlas, "--threads", "0"} << 2
                                  << "--threads";
    QTest::newRow("unknown subject") << QStringList{bids, "o", "participant", "--atlas", atlas, "--participant-label",
                                                    "99"}
                                     << 2 << "sub-99";
    QTest::newRow("output into the dataset")
        << QStringList{bids, bids, "participant", "--atlas", atlas} << 2 << "must not be the dataset";
    // A task with no BOLD run is a run-time failure, status 1, not a usage error.
    QTest::newRow("no run of the task") << QStringList{bids, "o", "participant", "--atlas", atlas, "--task", "nosuch"}
                                        << 1 << "no BOLD run";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--confounds";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "varnholt-batch 0.";
}

void TestParticipant::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The placeholders are replaced here because the paths exist only after initTestCase.
    for (QString& a : arguments) {
        if (a == "BIDS")
            a = m_sets.at("fixture").bids;
        else if (a == "ATLAS")
            a = m_sets.at("fixture").atlas;
        else if (a == "o")
            a = out("usage");
    }
    const Outcome o = runBatch(arguments);
    QCOMPARE(o.status, status);
    QVERIFY2((o.err + o.out).contains(message), qPrintable(o.err + o.out));
    // A usage refusal must not even write the dataset description.
    if (status == 2)
        QVERIFY2(!QFile::exists(out("usage/dataset_description.json")), "a refused call wrote output");
}

QTEST_GUILESS_MAIN(TestParticipant)
#include "tst_participant.moc"
