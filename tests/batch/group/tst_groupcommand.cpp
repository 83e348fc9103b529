// varnholt-batch's group level: refusals of unusable designs and subject files (exit status,
// message, nothing written) on a small hand-made derivative dataset, and the demo BIDS dataset
// through the participant and group levels: the planted component found, nothing else
// significant, values equal to numpy/scipy, the same seed giving the same files on 1 and 2 threads.
#include "demobids.h"
#include "tsv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <set>

using nlohmann::json;

namespace {

// Result of one run of the batch binary, compared by the tests against an expected exit code and a
// stderr fragment.
struct Outcome
{
    // Stays -1 when the process did not exit normally, so a crash can never match an expected 0, 1
    // or 2.
    int status = -1;
    QString err;
};

// Runs the binary named by VARNHOLT_BATCH with the given arguments and blocks until it ends; only
// stderr is kept, because every check below reads its messages there.
Outcome runBatch(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(VARNHOLT_BATCH), arguments);
    // Five minutes, enough for the 2000-permutation group runs of the demo test.
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// Creates the parent folders first, so a mutation can write a relmat into a subject folder that
// does not exist yet; binary mode keeps "\n" as written on every platform.
void writeText(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// nlohmann's parse throws on empty or malformed text, so a missing JSON file fails the test with
// an exception.
json readJson(const QString& path)
{
    return json::parse(readText(path));
}

// Writes a header row of region names, then one tab-separated row per matrix row with no row
// label; names {R1,R2} and a 2x2 identity give "R1\tR2", then two rows of formatted 1 and 0.
std::string relmatText(const std::vector<std::string>& names, const Eigen::MatrixXd& m)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? "\t" : "") + names[i];
    text += "\n";
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            text += (j ? "\t" : "") + engine::formatNumber(m(i, j));
        text += "\n";
    }
    return text;
}

// The small derivative dataset: six subjects, three per group, four regions; correlation and
// covariance relmats of random signals, as the participant level names them.
const std::vector<std::string> regions{"R1", "R2", "R3", "R4"};

// The subject number is zero-padded to two digits: subject 4 and "Covariance" give
// root/out/sub-04/func/sub-04_task-rest_seg-toy_meas-Covariance_desc-run_relmat.tsv.
QString relmatPath(const QString& root, int subject, const QString& measure)
{
    const QString sub = QString("sub-%1").arg(subject, 2, 10, QChar('0'));
    return QString("%1/out/%2/func/%2_task-rest_seg-toy_meas-%3_desc-run_relmat.tsv").arg(root, sub, measure);
}

// Writes the matrix and a sidecar beside it whose only key, "Measure", repeats the measure in the
// file name; tests can overwrite either half to make the two disagree.
void writeRelmat(const QString& root, int subject, const QString& measure, const std::vector<std::string>& names,
                 const Eigen::MatrixXd& m)
{
    const QString path = relmatPath(root, subject, measure);
    writeText(path, relmatText(names, m));
    // replace works on a copy of the path, so the TSV path itself is untouched.
    writeText(QString(path).replace(".tsv", ".json"), json{{"Measure", measure.toStdString()}}.dump());
}

// Each participants.tsv column serves different rows: group splits 3 and 3, site leaves B with
// sub-06 alone, cohort has the single value x, and arm has three values a, b and c.
void writeSmallDataset(const QString& root)
{
    writeText(root + "/bids/participants.tsv", "participant_id\tgroup\tsite\tcohort\tarm\n"
                                               "sub-01\tcontrol\tA\tx\ta\n"
                                               "sub-02\tcontrol\tA\tx\tb\n"
                                               "sub-03\tcontrol\tA\tx\tc\n"
                                               "sub-04\tpatient\tA\tx\ta\n"
                                               "sub-05\tpatient\tA\tx\tb\n"
                                               "sub-06\tpatient\tB\tx\tc\n");
    // A fixed seed gives the same matrices on every run, so the usable rows always get the same
    // exit code and file count.
    std::mt19937_64 rng(6);
    std::normal_distribution<double> normal;
    for (int s = 1; s <= 6; ++s) {
        // 30 samples of 4 regions, independent standard normals filled in storage order.
        Eigen::MatrixXd x(30, 4);
        for (Eigen::Index i = 0; i < x.size(); ++i)
            x.data()[i] = normal(rng);
        // Centring each column makes X'X / 30 the covariance with divisor n, and sd its
        // square-root diagonal.
        x.rowwise() -= x.colwise().mean();
        const Eigen::MatrixXd cov = x.transpose() * x / 30.0;
        const Eigen::VectorXd sd = cov.diagonal().cwiseSqrt();
        // Correlation is cov(i,j) / (sd(i) sd(j)); the outer product sd * sd' supplies every
        // denominator at once, so the diagonal comes out 1.
        writeRelmat(root, s, "PearsonCorrelation", regions, cov.cwiseQuotient(sd * sd.transpose()));
        writeRelmat(root, s, "Covariance", regions, cov);
    }
}

using Mutation = std::function<void(const QString& root)>;

// Recursive list of regular files; a folder that was never created gives an empty list, which is
// what a refused run must leave.
QStringList filesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The header is copied out only when asked for; the rows are returned without it.
std::vector<std::vector<std::string>> tsvRows(const QString& path, std::vector<std::string>* header = nullptr)
{
    const engine::TsvTable t = engine::readTsv(path.toStdString());
    if (header)
        *header = t.header;
    return t.rows;
}

double cellValue(const std::string& cell)
{
    return engine::parseCell(cell, "cell");
}

// Combined tolerance: |a - b| may not exceed absolute + relative * max(|a|, |b|); with relative
// 1e-6 and absolute 1e-12, 100 and 100.00005 pass (bound about 1e-4), while near zero only the
// absolute part counts.
bool close(double a, double b, double relative, double absolute)
{
    return std::fabs(a - b) <= absolute + relative * std::max(std::fabs(a), std::fabs(b));
}

// Returns a path only for exactly one match; none or several both give an empty string, which the
// caller treats as failure.
QString findOne(const QString& dir, const QString& pattern)
{
    const QStringList found = QDir(dir).entryList({pattern}, QDir::Files);
    return found.size() == 1 ? dir + "/" + found.front() : QString();
}

} // namespace

// Lets Mutation, a std::function, be stored in a QTest data column and fetched back.
Q_DECLARE_METATYPE(Mutation)

class TestGroupCommand : public QObject
{
    Q_OBJECT

private slots:
    void refusesUnusableInput_data();
    void refusesUnusableInput();
    void demoDatasetFindsPlantedComponent();
};

// Each row names a change to the small dataset, extra options, the expected exit code and a
// fragment of stderr; code 2 rows refuse the design or options, code 1 rows reject a subject's
// files, code 0 rows must run.
void TestGroupCommand::refusesUnusableInput_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const Mutation none = [](const QString&) {};
    const QStringList byGroup{"--group-column", "group"};

    // The usable baseline: group splits the six subjects 3 and 3 with no mutation.
    QTest::newRow("usable design") << none << byGroup << 0 << "6 participants in 2 groups";
    QTest::newRow("unknown column") << none << QStringList{"--group-column", "diagnosis"} << 2
                                    << "unknown column \"diagnosis\"";
    QTest::newRow("contrast names an empty group")
        << none << (byGroup + QStringList{"--contrast", "control,nobody"}) << 2 << "group \"nobody\" is empty";
    QTest::newRow("contrast of one group twice")
        << none << (byGroup + QStringList{"--contrast", "control,control"}) << 2 << "two different groups";
    // site has A for five subjects and B only for sub-06, so B cannot form a group.
    QTest::newRow("group of one") << none << QStringList{"--group-column", "site"} << 2
                                  << "group \"B\" has a single participant (sub-06)";
    QTest::newRow("a single group") << none << QStringList{"--group-column", "cohort"} << 2 << "single value \"x\"";
    QTest::newRow("three groups, no contrast")
        << none << QStringList{"--group-column", "arm"} << 2 << "name the two compared with --contrast";
    // With three arm values, naming two in --contrast compares c (sub-03, sub-06) against a
    // (sub-01, sub-04) and succeeds.
    QTest::newRow("three groups, contrast of two")
        << none << QStringList{"--group-column", "arm", "--contrast", "c,a"} << 0 << "(c vs a)";
    QTest::newRow("unknown tail") << none << (byGroup + QStringList{"--tail", "up"}) << 2 << "--tail";
    QTest::newRow("no permutation") << none << (byGroup + QStringList{"--permutations", "0"}) << 2 << "--permutations";
    QTest::newRow("participants file missing")
        << none << (byGroup + QStringList{"--participants", "/nonexistent/participants.tsv"}) << 2 << "participants";
    // Appends a second sub-02 line with another group, so the duplicate is caught before any
    // relmat is read.
    QTest::newRow("participant listed twice") << Mutation([](const QString& root) {
        writeText(root + "/bids/participants.tsv",
                  readText(root + "/bids/participants.tsv") + "sub-02\tpatient\tA\tx\ta\n");
    }) << byGroup << 2 << "sub-02 is listed twice";

    // Removes sub-04's correlation relmat; its covariance file stays, and the check here is only
    // the "no ... relmat" part of the message.
    QTest::newRow("subject without relmat")
        << Mutation([](const QString& root) { QFile::remove(relmatPath(root, 4, "PearsonCorrelation")); }) << byGroup
        << 1 << "sub-04: no *_meas-PearsonCorrelation_desc-run_relmat.tsv";
    // Same removal for sub-03; this row checks the part of the message naming the measure the
    // subject still has.
    QTest::newRow("subject with only another measure")
        << Mutation([](const QString& root) { QFile::remove(relmatPath(root, 3, "PearsonCorrelation")); }) << byGroup
        << 1 << "it has meas-Covariance";
    // Same size and values as a usable relmat but a different third name, so the refusal can only
    // come from the names; only the subject prefix of the message is checked.
    QTest::newRow("subject with other region names") << Mutation([](const QString& root) {
        writeRelmat(root, 5, "PearsonCorrelation", {"R1", "R2", "X3", "R4"}, Eigen::MatrixXd::Identity(4, 4));
    }) << byGroup << 1 << "sub-05: ";
    QTest::newRow("subject with fewer regions") << Mutation([](const QString& root) {
        writeRelmat(root, 5, "PearsonCorrelation", {"R1", "R2", "R3"}, Eigen::MatrixXd::Identity(3, 3));
    }) << byGroup << 1 << "3 regions instead of 4";
    QTest::newRow("sidecar names another measure") << Mutation([](const QString& root) {
        writeText(QString(relmatPath(root, 2, "PearsonCorrelation")).replace(".tsv", ".json"),
                  R"({"Measure": "PartialCorrelation"})");
    }) << byGroup << 1 << "holds the measure \"PartialCorrelation\"";
    // Four names but only two rows, so the matrix is 2x4.
    QTest::newRow("relmat not square") << Mutation([](const QString& root) {
        writeText(relmatPath(root, 2, "PearsonCorrelation"), "R1\tR2\tR3\tR4\n1\t0\t0\t0\n0\t1\t0\t0\n");
    }) << byGroup << 1 << "sub-02: ";
    // A copy under task-other still matches the measure and desc patterns, giving sub-01 two
    // candidate files.
    QTest::newRow("two relmats for one subject") << Mutation([](const QString& root) {
        QFile::copy(relmatPath(root, 1, "PearsonCorrelation"),
                    QString(relmatPath(root, 1, "PearsonCorrelation")).replace("task-rest", "task-other"));
    }) << byGroup << 1 << "sub-01: 2 files";
    // The identity with -1 in its last diagonal entry has a negative eigenvalue; the row passes
    // --tangent, the option the check is run under here.
    QTest::newRow("covariance not positive definite") << Mutation([](const QString& root) {
        Eigen::MatrixXd m = Eigen::MatrixXd::Identity(4, 4);
        m(3, 3) = -1.0;
        writeRelmat(root, 6, "Covariance", regions, m);
    }) << (byGroup + QStringList{"--tangent"}) << 1 << "is not positive definite";
}

// Each row gets a fresh temporary dataset, so no mutation leaks into the next row.
void TestGroupCommand::refusesUnusableInput()
{
    QFETCH(Mutation, mutation);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeSmallDataset(dir.path());
    // The mutation runs after the dataset is written and before the binary starts.
    mutation(dir.path());
    // Seed 1 and 50 permutations keep each run short; the row's own options are appended after
    // these.
    const Outcome r = runBatch(
        QStringList{dir.path() + "/bids", dir.path() + "/out", "group", "--seed", "1", "--permutations", "50"} +
        arguments);
    QVERIFY2(r.status == status, qPrintable(QString("exit %1, stderr: %2").arg(r.status).arg(r.err)));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A successful run must write exactly five files and a refused one none, so a refusal may
    // never come after partial output.
    const QStringList written = filesUnder(dir.path() + "/out/group");
    if (status == 0) // distances, edge statistics and their sidecars, the components (no graph measures here)
        QVERIFY2(written.size() == 5, qPrintable(written.join(", ")));
    else
        QVERIFY2(written.isEmpty(), qPrintable("written despite the refusal: " + written.join(", ")));
}

// Builds the demo dataset, runs the participant level twice and the group level once, then checks
// the statistics against the ground truth and a Python reference and repeats the group level on
// one thread.
void TestGroupCommand::demoDatasetFindsPlantedComponent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    demodata::BidsResult demo;
    std::string error;
    // generateBids fills demo with the paths of the dataset, atlas, labels and ground-truth file,
    // or returns false with a message in error.
    QVERIFY2(demodata::generateBids(dir.path().toStdString(), &demo, &error), error.c_str());
    const QString bids = QString::fromStdString(demo.bids);
    const QString out = dir.path() + "/out";
    const QStringList participant{bids,
                                  out,
                                  "participant",
                                  "--atlas",
                                  QString::fromStdString(demo.atlas),
                                  "--atlas-labels",
                                  QString::fromStdString(demo.labels),
                                  "--confounds",
                                  "trans_x",
                                  "--detrend",
                                  "--threads",
                                  "2"};
    // The first participant run adds graph measures for the group's graphstats file; the second
    // writes covariance relmats into the same output tree.
    Outcome r = runBatch(participant + QStringList{"--graph-measures"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = runBatch(participant + QStringList{"--kind", "covariance"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Seed 7 and 2000 permutations are checked back in the sidecars below; --tangent adds the
    // tangent-space outputs.
    const QStringList group{bids,     out, "group",          "--group-column", "group",
                            "--seed", "7", "--permutations", "2000",           "--tangent"};
    r = runBatch(group + QStringList{"--threads", "2"});
    QVERIFY2(r.status == 0, qPrintable(r.err));

    const QString groupDir = out + "/group";
    // The file-name prefix shared by every group output of the correlation relmats.
    const QString prefix = "task-objects_seg-demo_meas-PearsonCorrelation_desc-run";
    const json truth = readJson(QString::fromStdString(demo.truth));
    // Planted edges as ordered pairs from the truth file; the edge table is checked in both orders
    // below.
    std::set<std::pair<std::string, std::string>> planted;
    for (const auto& e : truth["planted_edges"])
        planted.insert({e[0].get<std::string>(), e[1].get<std::string>()});

    // The network-based statistic: one significant component, the planted edges.
    const json nbs = readJson(groupDir + "/" + prefix + "_nbs.json");
    QCOMPARE(nbs["Seed"].get<int>(), 7);
    QCOMPARE(nbs["Permutations"].get<int>(), 2000);
    int significant = 0;
    // Components with family-wise p of 0.05 or more are ignored; any other must have p below 0.01
    // and hold exactly the planted edges.
    for (const auto& c : nbs["Components"]) {
        const double p = c["FamilyWiseP"].get<double>();
        if (p >= 0.05)
            continue;
        QVERIFY2(p < 0.01, qPrintable(QString("component %1: family-wise p %2").arg(c["Id"].get<int>()).arg(p)));
        ++significant;
        std::set<std::pair<std::string, std::string>> edges;
        for (const auto& e : c["Edges"])
            edges.insert({e[0].get<std::string>(), e[1].get<std::string>()});
        // Set equality also requires each pair to be written in the truth file's order.
        QVERIFY2(edges == planted, c.dump().c_str());
        QCOMPARE(c["Size"].get<int>(), static_cast<int>(planted.size()));
    }
    QCOMPARE(significant, 1);

    // Edge statistics against scipy; significant after FDR exactly on the planted edges.
    QTemporaryDir refDir;
    QProcess python;
    // The reference script gets the participants table, the output tree, the group column, the two
    // groups, the measure and the desc label, and prints its results as JSON on stdout.
    python.start("/usr/bin/python3", {QStringLiteral(FIXTURE_DIR "/group_reference.py"), bids + "/participants.tsv",
                                      out, "group", "control", "patient", "PearsonCorrelation", "run"});
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const json ref = json::parse(python.readAllStandardOutput().toStdString());

    std::vector<std::string> header;
    const auto rows = tsvRows(groupDir + "/" + prefix + "_edgestats.tsv", &header);
    // Column order fixed: node names, the two group means, then t, p, FDR-adjusted p and the
    // component id, read by position below.
    QCOMPARE(header, (std::vector<std::string>{"node1", "node2", "mean_control", "mean_patient", "t", "p_uncorrected",
                                               "p_fdr", "nbs_component"}));
    // One TSV row per reference edge, in the same order, so rows are matched by index.
    QCOMPARE(rows.size(), ref["t"].size());
    for (std::size_t e = 0; e < rows.size(); ++e) {
        const auto& row = rows[e];
        QCOMPARE(row[0], ref["edges"][e][0].get<std::string>());
        QCOMPARE(row[1], ref["edges"][e][1].get<std::string>());
        // Columns 4, 5 and 6 hold t, p_uncorrected and p_fdr, compared to the reference keys t, p
        // and q.
        for (const auto& [column, key] : {std::pair{4, "t"}, std::pair{5, "p"}, std::pair{6, "q"}})
            QVERIFY2(close(cellValue(row[column]), ref[key][e].get<double>(), 1e-6, 1e-12),
                     qPrintable(QString("%1-%2 %3: %4 vs scipy %5")
                                    .arg(row[0].c_str(), row[1].c_str(), key, row[column].c_str())
                                    .arg(ref[key][e].get<double>())));
        // The edge counts as planted in either node order.
        const bool isPlanted = planted.count({row[0], row[1]}) || planted.count({row[1], row[0]});
        // FDR significance at 0.05 must fall exactly on the planted edges: no miss and no extra.
        QVERIFY2((cellValue(row[6]) <= 0.05) == isPlanted,
                 qPrintable(QString("%1-%2: q %3").arg(row[0].c_str(), row[1].c_str(), row[6].c_str())));
        // The planted edges must carry component id "1" and every other edge something else.
        QVERIFY2((row[7] == "1") == isPlanted,
                 qPrintable(QString("%1-%2: component %3").arg(row[0].c_str(), row[1].c_str(), row[7].c_str())));
    }

    // Distances and PERMANOVA.
    const auto distanceRows = tsvRows(groupDir + "/" + prefix + "_distances.tsv", &header);
    // The header has a first cell plus one subject name per column.
    QCOMPARE(header.size(), ref["subjects"].size() + 1);
    for (std::size_t i = 0; i < distanceRows.size(); ++i) {
        QCOMPARE(distanceRows[i][0], ref["subjects"][i].get<std::string>());
        QCOMPARE(header[i + 1], ref["subjects"][i].get<std::string>());
        // The matrix is square, so the row count also bounds the columns; column j is at cell j +
        // 1 after the subject name.
        for (std::size_t j = 0; j < distanceRows.size(); ++j)
            QVERIFY2(close(cellValue(distanceRows[i][j + 1]), ref["distances"][i][j].get<double>(), 1e-7, 1e-12),
                     qPrintable(QString("distance (%1, %2)").arg(i).arg(j)));
    }
    const json distances = readJson(groupDir + "/" + prefix + "_distances.json");
    // Pseudo-F is checked to a relative 1e-9 with no absolute slack.
    QVERIFY(close(distances["PERMANOVA"]["PseudoF"].get<double>(), ref["F"].get<double>(), 1e-9, 0.0));
    QCOMPARE(distances["PERMANOVA"]["Permutations"].get<int>(), 2000);
    const double permanovaP = distances["PERMANOVA"]["P"].get<double>();
    // P counts the observed statistic as one of the permutations: 0 exceedances give 1/2001, 40
    // give 41/2001.
    QCOMPARE(permanovaP, (1.0 + distances["PERMANOVA"]["Exceedances"].get<int>()) / 2001.0);

    // Graph measures: six node measures for eight regions, and global efficiency.
    const auto graphRows = tsvRows(groupDir + "/" + prefix + "_graphstats.tsv", &header);
    // 49 rows: six measures for each of eight regions plus one global row.
    QCOMPARE(graphRows.size(), std::size_t(6 * 8 + 1));
    QCOMPARE(graphRows.back()[0], std::string("global_efficiency"));
    QCOMPARE(graphRows.back()[1], std::string("n/a"));

    // Tangent space: one matrix per subject, symmetric, their mean about zero.
    const QStringList tangents = QDir(groupDir).entryList({"sub-*_meas-Tangent_desc-run_relmat.tsv"}, QDir::Files);
    QCOMPARE(tangents.size(), 24);
    // Summing m / 24 over the files gives the mean directly.
    Eigen::MatrixXd mean = Eigen::MatrixXd::Zero(8, 8);
    for (const QString& name : tangents) {
        const auto t = tsvRows(groupDir + "/" + name);
        Eigen::MatrixXd m(8, 8);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                m(i, j) = cellValue(t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
        QVERIFY2(m.isApprox(m.transpose(), 1e-8), qPrintable(name + " is not symmetric"));
        mean += m / 24.0;
    }
    QVERIFY2(mean.cwiseAbs().maxCoeff() < 1e-6,
             qPrintable(QString("mean tangent entry %1").arg(mean.cwiseAbs().maxCoeff())));
    const QString reference = findOne(groupDir, "*_meas-TangentReference_desc-run_relmat.tsv");
    QVERIFY(!reference.isEmpty());
    // The reference relmat's sidecar must report that its estimate converged.
    QVERIFY(readJson(QString(reference).replace(".tsv", ".json"))["Reference"]["Converged"].get<bool>());

    // The same seed on one thread: the same files, the command line aside.
    QVERIFY(QDir().rename(groupDir, out + "/group-2threads"));
    r = runBatch(group + QStringList{"--threads", "1"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QStringList files = QDir(groupDir).entryList(QDir::Files);
    // The same file names in the same order.
    QCOMPARE(files, QDir(out + "/group-2threads").entryList(QDir::Files));
    for (const QString& f : files) {
        if (f.endsWith(".json")) {
            json a = readJson(groupDir + "/" + f);
            json b = readJson(out + "/group-2threads/" + f);
            // CommandLine differs by the --threads value, so it is dropped before the sidecars are
            // compared.
            a.erase("CommandLine");
            b.erase("CommandLine");
            QVERIFY2(a == b, qPrintable(f + " differs between 1 and 2 threads"));
        } else {
            // Non-JSON outputs must match byte for byte, so thread count may not change any number
            // or its formatting.
            QVERIFY2(readText(groupDir + "/" + f) == readText(out + "/group-2threads/" + f),
                     qPrintable(f + " differs between 1 and 2 threads"));
        }
    }
}

QTEST_GUILESS_MAIN(TestGroupCommand)
#include "tst_groupcommand.moc"
