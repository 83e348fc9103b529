// The estimation pipeline as a function: values against an independent double-precision
// computation, the stages it keeps, refusals, spanning trees and the dumps written from
// a result. No window, no host.

#include "connectivity/estimation.h"
#include "lumetra/lumetra.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <Eigen/Dense>

#include <cmath>
#include <memory>

// These declarations let QTest::addColumn and QFETCH carry the enum and vector values in the
// data-driven rows below.
Q_DECLARE_METATYPE(ConnectivityType)
Q_DECLARE_METATYPE(MatrixValues)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// makeInput's intervals are 1-based and inclusive and together cover volumes 1 to 60, so the
// per-interval spans in the tests become 0..19, 20..39 and 40..59.
constexpr int Volumes = 60;
// Regions are indexed 0 to 5, so index 6 in the refusal rows has no data.
constexpr int Regions = 6;

// Voxel `voxel` of region `region` at volume t; regions differ in frequency so that their
// averages correlate to varying degrees, of both signs.
double voxelValue(int region, int voxel, int t)
{
    // Each region gets its own sine frequency, 0.13*(region+1), plus a constant offset equal to
    // its index. For example, region 0, voxel 0 at t=0 gives 100 + 0 + 3*cos(0) + 0 = 103.
    return 100.0 + 10.0 * std::sin(0.13 * (region + 1) * t + 0.7 * voxel) +
           3.0 * std::cos(0.05 * (voxel + 1) * t + region) + region;
}

int voxelsOf(int region)
{
    // Regions hold 2, 3, 4, 2, 3, 4 voxels in turn, so an average that used the wrong voxel count
    // would show up as a wrong value.
    return 2 + region % 3;
}

double regionMean(int region, int t)
{
    // The voxel values are summed in double here, which keeps this reference independent of the
    // float rows the pipeline receives.
    double sum = 0;
    for (int k = 0; k < voxelsOf(region); ++k)
        sum += voxelValue(region, k, t);
    return sum / voxelsOf(region);
}

estimation::PipelineInput makeInput()
{
    // The series is held through a shared pointer; stagesAndSnapshotTravelWithTheResult checks
    // that the result points at this same list.
    auto series = std::make_shared<MatrixList>();
    QStringList names;
    for (int r = 0; r < Regions; ++r) {
        // Rows are voxels and columns are volumes. Storing the values as float is why the double
        // reference is compared with a tolerance rather than exactly.
        Matrix m(voxelsOf(r), Volumes);
        for (int v = 0; v < m.rows(); ++v)
            for (int t = 0; t < Volumes; ++t)
                m(v, t) = float(voxelValue(r, v, t));
        series->push_back(m);
        names << QStringLiteral("Region %1").arg(r);
    }
    estimation::PipelineInput input;
    input.subjectName = QStringLiteral("Subject 1");
    input.files = {QStringLiteral("/data/run.vtc"), QStringLiteral("/data/regions.voi"),
                   QStringLiteral("/data/run.prt")};
    input.regionTimeSeries = series;
    input.regionNames = names;
    // Onset order, not condition order: Rest, Task, Rest.
    input.intervals = {{1, 20, QStringLiteral("Rest")},
                       {21, 40, QStringLiteral("Task"), ConditionKind::Event},
                       {41, Volumes, QStringLiteral("Rest")}};
    return input;
}

// Pearson correlation (or partial correlation from the inverse of the correlation matrix)
// of the selected regions' means over volumes [first, last] (0-based), in double.
Eigen::MatrixXd reference(const std::vector<int>& regions, int first, int last, ConnectivityType type)
{
    const int n = static_cast<int>(regions.size());
    // Starting from the identity leaves 1 on the diagonal, since the loop below skips i == j.
    Eigen::MatrixXd r = Eigen::MatrixXd::Identity(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            double ma = 0, mb = 0;
            for (int t = first; t <= last; ++t) {
                ma += regionMean(regions[i], t);
                mb += regionMean(regions[j], t);
            }
            // The span is inclusive, so 0..19 averages over 20 volumes.
            ma /= last - first + 1;
            mb /= last - first + 1;
            double sab = 0, saa = 0, sbb = 0;
            for (int t = first; t <= last; ++t) {
                const double da = regionMean(regions[i], t) - ma, db = regionMean(regions[j], t) - mb;
                sab += da * db;
                saa += da * da;
                sbb += db * db;
            }
            // This is Pearson's r: the sum of cross products divided by the square root of the
            // product of the two sums of squares.
            r(i, j) = sab / std::sqrt(saa * sbb);
        }
    if (type == Correlation)
        return r;
    // Partial correlations come from the inverse of r: pc(i,j) = -p(i,j)/sqrt(p(i,i)*p(j,j)). This
    // puts -1 on the diagonal, but the caller overwrites the diagonal with 0.
    const Eigen::MatrixXd p = r.inverse();
    Eigen::MatrixXd pc(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            pc(i, j) = -p(i, j) / std::sqrt(p(i, i) * p(j, j));
    return pc;
}

double keep(double x, MatrixValues values)
{
    // This mirrors the value modes. For x = -0.3, Absolute gives 0.3, Positive gives 0 and
    // Negative gives 0.3. For x = 0.4, Negative gives 0.
    switch (values) {
    case Absolute: return std::abs(x);
    case Positive: return x >= 0 ? x : 0;
    case Negative: return x < 0 ? -x : 0;
    }
    // Any other MatrixValues value passes x through unchanged.
    return x;
}

QString firstMismatch(const Matrix& got, const Eigen::MatrixXd& want, double tolerance)
{
    // A size difference is reported first, so the element loop never indexes outside either
    // matrix.
    if (got.rows() != want.rows() || got.cols() != want.cols())
        return QStringLiteral("size %1x%2, want %3x%4")
            .arg(got.rows())
            .arg(got.cols())
            .arg(want.rows())
            .arg(want.cols());
    for (int i = 0; i < got.rows(); ++i)
        for (int j = 0; j < got.cols(); ++j)
            if (!(std::abs(got(i, j) - want(i, j)) <= tolerance))
                return QStringLiteral("(%1,%2): %3 vs %4").arg(i).arg(j).arg(got(i, j)).arg(want(i, j));
    return QString();
}

QStringList filesIn(const QString& folder)
{
    // Only files are listed, sorted by name, to match the sorted expected list in
    // dumpsAreWrittenFromTheResult.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestConnectivityPipeline : public QObject
{
    Q_OBJECT

private slots:
    void estimatesMatchAnIndependentReference_data();
    void estimatesMatchAnIndependentReference();
    void stagesAndSnapshotTravelWithTheResult();
    void refusals_data();
    void refusals();
    void noRegionSelectedGivesEmptyMatrices();
    void treesOnlyWhenAskedAndOnce();
    void dumpsAreWrittenFromTheResult();
};

void TestConnectivityPipeline::estimatesMatchAnIndependentReference_data()
{
    QTest::addColumn<ConnectivityType>("measure");
    QTest::addColumn<MatrixValues>("values");
    QTest::addColumn<std::vector<int>>("regions");
    QTest::addColumn<bool>("perInterval");
    QTest::addColumn<double>("tolerance");
    // The regions {3, 0, 4} are deliberately not ascending, so the result's rows must follow the
    // selection order rather than the region order.
    QTest::newRow("correlation, absolute, selection order kept")
        << Correlation << Absolute << std::vector<int>{3, 0, 4} << false << 1e-4;
    QTest::newRow("correlation, positive") << Correlation << Positive << std::vector<int>{0, 1, 2, 5} << false << 1e-4;
    // Partial correlations get a looser tolerance because inverting the correlation matrix
    // magnifies the float rounding in the pipeline's input.
    QTest::newRow("partial correlation, negative")
        << PartialCorrelation << Negative << std::vector<int>{0, 1, 2, 5} << false << 2e-3;
    QTest::newRow("per interval, in onset order") << Correlation << Absolute << std::vector<int>{1, 4} << true << 1e-4;
    QTest::newRow("partial per interval, positive")
        << PartialCorrelation << Positive << std::vector<int>{0, 2, 3} << true << 2e-3;
}

void TestConnectivityPipeline::estimatesMatchAnIndependentReference()
{
    QFETCH(ConnectivityType, measure);
    QFETCH(MatrixValues, values);
    QFETCH(std::vector<int>, regions);
    QFETCH(bool, perInterval);
    QFETCH(double, tolerance);

    ConnectivitySettings settings;
    settings.selectedRegions = regions;
    settings.measure = measure;
    settings.values = values;
    settings.perInterval = perInterval;
    const estimation::PipelineInput input = makeInput();
    QVERIFY(estimation::checkInput(input, settings).isEmpty());
    const ConnectivityResult result = estimation::computeConnectivity(input, settings);

    // There is one span for the whole run, or three that line up with the 1-based intervals Rest
    // 1–20, Task 21–40 and Rest 41–60.
    std::vector<std::pair<int, int>> spans{{0, Volumes - 1}};
    if (perInterval)
        spans = {{0, 19}, {20, 39}, {40, Volumes - 1}};
    QCOMPARE(result.matrices.size(), spans.size());
    int zeroed = 0, kept = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        Eigen::MatrixXd want = reference(regions, spans[k].first, spans[k].second, measure);
        for (int i = 0; i < want.rows(); ++i)
            for (int j = 0; j < want.cols(); ++j) {
                want(i, j) = i == j ? 0.0 : keep(want(i, j), values); // the treatment clears the diagonal
                // Off-diagonal entries are counted as zeroed or kept, so the checks after the loop
                // can show that the fixture exercises the chosen mode.
                if (i != j)
                    (want(i, j) == 0 ? zeroed : kept)++;
            }
        const QString mismatch = firstMismatch(result.matrices[k], want, tolerance);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("matrix %1: %2").arg(k).arg(mismatch)));
    }
    // A value mode that drops one sign is only tested when the data have both.
    QVERIFY(kept > 0);
    if (values != Absolute)
        QVERIFY2(zeroed > 0, "the fixture should give values of both signs");
}

void TestConnectivityPipeline::stagesAndSnapshotTravelWithTheResult()
{
    ConnectivitySettings settings;
    // The order {2, 0} is reversed so that the labels and the averaged rows must follow the
    // selection, not the region indices.
    settings.selectedRegions = {2, 0};
    settings.values = Negative;
    settings.perInterval = true;
    const estimation::PipelineInput input = makeInput();
    const ConnectivityResult result = estimation::computeConnectivity(input, settings);

    QCOMPARE(result.subjectName, QStringLiteral("Subject 1"));
    QCOMPARE(result.files.voi, QStringLiteral("/data/regions.voi"));
    QCOMPARE(result.settings.selectedRegions, settings.selectedRegions);
    QCOMPARE(result.settings.values, Negative);
    QCOMPARE(result.regionLabels, (QStringList{"Region 2", "Region 0"}));
    QCOMPARE(result.allRegionNames.size(), Regions);
    QCOMPARE(result.intervals, input.intervals);
    // The region data are shared, not copied.
    QCOMPARE(result.regionTimeSeries.get(), input.regionTimeSeries.get());

    // Averages: one row per selected region, in selection order.
    QCOMPARE(result.averaged.rows(), Eigen::Index(2));
    QCOMPARE(result.averaged.cols(), Eigen::Index(Volumes));
    // Row 0 of averaged belongs to region 2, the first one selected, and row 1 to region 0.
    QVERIFY(std::abs(result.averaged(0, 7) - regionMean(2, 7)) < 1e-4);
    QVERIFY(std::abs(result.averaged(1, 59) - regionMean(0, 59)) < 1e-4);

    // Each stage follows from the one before.
    QCOMPARE(result.estimated.size(), size_t(3));
    for (size_t k = 0; k < 3; ++k) {
        // Each stage is rebuilt from the previous one with the same functions, estimated →
        // applyValueMode → filtered → lumetra::treatment → matrices, so exact equality is
        // expected.
        Matrix filtered = result.estimated[k];
        estimation::applyValueMode(filtered, Negative);
        QVERIFY(filtered == result.filtered[k]);
        Matrix treated = filtered;
        lumetra::treatment(treated);
        QVERIFY(treated == result.matrices[k]);
        QVERIFY(std::abs(result.estimated[k](0, 0) - 1.f) < 1e-5f); // before the treatment
    }
}

void TestConnectivityPipeline::refusals_data()
{
    QTest::addColumn<std::vector<int>>("regions");
    QTest::addColumn<bool>("perInterval");
    // The damage codes are: 1 sets intervalProblem; 2 moves the last interval's end to 75, past
    // the 60 volumes; 3 makes it end at 30, before its onset of 41; 4 makes it run 80 to 70, both
    // reversed and past the data. Only per-interval runs refuse damaged intervals.
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("mentions"); // empty: accepted
    QTest::newRow("region without data")
        << std::vector<int>{0, 6} << false << 0
        << "Subject \"Subject 1\" has no data for VOI 7; its data could not be loaded.";
    // Index -1 is reported as VOI 0, because the message numbers regions from 1, just as index 6
    // appears as VOI 7.
    QTest::newRow("negative region index") << std::vector<int>{-1, 2} << false << 0 << "has no data for VOI 0";
    QTest::newRow("protocol problem, per interval")
        << std::vector<int>{0, 1} << true << 1 << "Subject \"Subject 1\": broken. Nothing was computed.";
    QTest::newRow("protocol problem, whole run") << std::vector<int>{0, 1} << false << 1 << QString();
    QTest::newRow("interval past the data, per interval")
        << std::vector<int>{0, 1} << true << 2
        << "Interval 41 to 75 of condition \"Rest\" lies outside the subject's 60 volumes.";
    QTest::newRow("interval past the data, whole run") << std::vector<int>{0, 1} << false << 2 << QString();
    QTest::newRow("interval ending before its start")
        << std::vector<int>{0, 1} << true << 3 << "Interval 41 to 30 of condition \"Rest\" ends before it starts.";
    QTest::newRow("reversed interval past the data")
        << std::vector<int>{0, 1} << true << 4 << "Interval 80 to 70 of condition \"Rest\" ends before it starts.";
    QTest::newRow("reversed interval, whole run") << std::vector<int>{0, 1} << false << 3 << QString();
}

void TestConnectivityPipeline::refusals()
{
    QFETCH(std::vector<int>, regions);
    QFETCH(bool, perInterval);
    QFETCH(int, damage);
    QFETCH(QString, mentions);
    estimation::PipelineInput input = makeInput();
    if (damage == 1)
        input.intervalProblem = QStringLiteral("broken.");
    if (damage == 2)
        input.intervals.back().end = 75;
    if (damage == 3)
        input.intervals.back().end = 30;
    if (damage == 4) {
        input.intervals.back().onset = 80;
        input.intervals.back().end = 70;
    }
    ConnectivitySettings settings;
    settings.selectedRegions = regions;
    settings.perInterval = perInterval;

    // An empty string from checkInput means the input is accepted.
    const QString refusal = estimation::checkInput(input, settings);
    if (mentions.isEmpty()) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        // An accepted whole-run input yields exactly one matrix, whatever is wrong with the
        // intervals.
        QCOMPARE(estimation::computeConnectivity(input, settings).matrices.size(), size_t(1));
        return;
    }
    QVERIFY2(refusal.contains(mentions), qPrintable(refusal));
    // The function itself refuses the same input with the same text: it never reads past the data.
    QString thrown;
    try {
        // If no Failure is thrown, thrown stays empty and the comparison below fails.
        estimation::computeConnectivity(input, settings);
    } catch (const estimation::Failure& failure) {
        thrown = failure.text();
    }
    QCOMPARE(thrown, refusal);
}

void TestConnectivityPipeline::noRegionSelectedGivesEmptyMatrices()
{
    // selectedRegions is left as constructed; the test expects no regions and therefore 0×0
    // matrices, one per span.
    ConnectivitySettings settings;
    for (bool perInterval : {false, true}) {
        settings.perInterval = perInterval;
        const ConnectivityResult result = estimation::computeConnectivity(makeInput(), settings);
        QCOMPARE(result.matrices.size(), size_t(perInterval ? 3 : 1));
        for (const Matrix& m : result.matrices)
            QCOMPARE(m.size(), Eigen::Index(0));
        // With nothing selected, the result still reports trees as computed.
        QVERIFY(result.mstComputed);
    }
}

void TestConnectivityPipeline::treesOnlyWhenAskedAndOnce()
{
    ConnectivitySettings settings;
    settings.selectedRegions = {0, 1, 2, 3};
    settings.perInterval = true;
    settings.computeMst = false;
    ConnectivityResult result = estimation::computeConnectivity(makeInput(), settings);
    QVERIFY(!result.mstComputed);
    QVERIFY(result.mst.empty() && result.mstBinary.empty());

    // computeTrees is called twice; the sizes checked below stay at 3, so a second call must not
    // append another set of trees.
    estimation::computeTrees(result);
    estimation::computeTrees(result);
    QCOMPARE(result.mst.size(), size_t(3));
    QCOMPARE(result.mstBinary.size(), size_t(3));
    for (size_t k = 0; k < 3; ++k) {
        // A spanning tree of 4 connected nodes: 3 edges, both triangles.
        QCOMPARE(result.mstBinary[k].sum(), 6);
        // The expected tree is built directly by lumetra from the same final matrix, and its
        // second member must equal the stored tree exactly.
        const auto expected = lumetra::mst::minimum_spanning_tree(result.matrices[k], false, true);
        QVERIFY(expected.second == result.mst[k]);
    }

    settings.computeMst = true;
    const ConnectivityResult withTrees = estimation::computeConnectivity(makeInput(), settings);
    QVERIFY(withTrees.mstComputed);
    QCOMPARE(withTrees.mst.size(), size_t(3));
}

void TestConnectivityPipeline::dumpsAreWrittenFromTheResult()
{
    ConnectivitySettings settings;
    settings.selectedRegions = {0, 1, 2};
    settings.perInterval = true;
    for (bool trees : {true, false}) {
        settings.computeMst = trees;
        const ConnectivityResult result = estimation::computeConnectivity(makeInput(), settings);
        QTemporaryDir dir;
        estimation::writeDumps(result, dir.path());
        // With trees, a run writes 1 + 3×4 = 13 files; without them, it writes 1 + 3×3 = 10.
        QStringList expected{"connectivity_ts.csv"};
        for (int i = 0; i < 3; ++i) {
            expected << QString("correlation_mtx_%1.csv").arg(i)
                     << QString("correlation_mtx_%1_treatment_pass_1.csv").arg(i)
                     << QString("correlation_mtx_%1_treatment_pass_2.csv").arg(i);
            if (trees)
                expected << QString("correlation_mtx_%1_mst.csv").arg(i);
        }
        expected.sort();
        QCOMPARE(filesIn(dir.path()), expected);

        // The time courses: one line per selected region. The last stage holds the estimate.
        QFile ts(dir.filePath("connectivity_ts.csv"));
        QVERIFY(ts.open(QIODevice::ReadOnly));
        // Three newlines mean one line per selected region, for the three regions 0, 1 and 2.
        QCOMPARE(ts.readAll().count('\n'), 3);
        QFile last(dir.filePath("correlation_mtx_2_treatment_pass_2.csv"));
        QVERIFY(last.open(QIODevice::ReadOnly));
        const QList<QByteArray> firstRow = last.readLine().trimmed().split(',');
        QCOMPARE(firstRow.size(), 3);
        // The exact float comparison requires the dump to write enough digits for the value to
        // read back identically.
        QCOMPARE(firstRow.at(1).toFloat(), result.matrices[2](0, 1));
    }
}

// QTEST_GUILESS_MAIN runs the tests without a widget application, since no window is used here.
QTEST_GUILESS_MAIN(TestConnectivityPipeline)
#include "tst_connectivitypipeline.moc"
