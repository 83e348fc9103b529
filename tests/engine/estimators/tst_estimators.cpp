// The engine's estimators and cleaning against numpy / scikit-learn reference values
// (reference.json, written by make_reference.py), their refusals, and their agreement
// with the plug-in's own single-precision estimation on the same region averages.

#include "cleaning.h"
#include "estimators.h"

#include "connectivity/estimation.h"
#include "connectivity/stats.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QTest>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

using engine::Estimator;
using engine::Kind;
using engine::ValueMode;

// Checks engine::estimate, engine::applyValueMode and engine::regressOut against matrices read
// once from reference.json, and checks engine::estimate against the plug-in's single-precision
// estimation::estimatePerInterval. Each *_data slot adds named rows of columns, and the slot of
// the same name QFETCHes them; the metatype declarations let Kind, Estimator, ValueMode and Eigen
// matrices travel in those rows. JSON rows, with null standing for NaN, become matrices, and
// difference() reports only the first cell that disagrees, so a failure names one entry. Series go
// in as volumes x regions; estimates come back regions x regions, with NaN, not zero, wherever a
// value is undefined.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Estimator)
Q_DECLARE_METATYPE(ValueMode)
Q_DECLARE_METATYPE(Eigen::MatrixXd)

namespace {

// NaN marks a sample or region without a value, both in inputs and in expected matrices; Inf is
// the non-finite sample in missingRegionIsLeftOut and the bad confound in
// cleaningRefusesBadConfounds.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

const nlohmann::json& reference()
{
    // The function-local static parses the file on the first call only, and every data row and
    // test after that shares the result; a missing or malformed file makes nlohmann::json::parse
    // throw.
    static const nlohmann::json data = [] {
        std::ifstream in(VARNHOLT_SOURCE_DIR "/tests/engine/estimators/reference.json");
        return nlohmann::json::parse(in);
    }();
    return data;
}

// JSON rows (null = NaN) to a matrix.
Eigen::MatrixXd toMatrix(const nlohmann::json& rows)
{
    // The column count is taken from the first row, so every row is expected to have the same
    // length; an empty array gives a 0x0 matrix.
    Eigen::MatrixXd m(Eigen::Index(rows.size()), rows.empty() ? 0 : Eigen::Index(rows[0].size()));
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j) {
            const auto& v = rows[size_t(i)][size_t(j)];
            m(i, j) = v.is_null() ? NaN : v.get<double>();
        }
    return m;
}

// Where two matrices differ by more than `tolerance` (relative above 1), or NaN patterns
// differ; empty when they agree.
QString difference(const Eigen::MatrixXd& got, const Eigen::MatrixXd& want, double tolerance)
{
    if (got.rows() != want.rows() || got.cols() != want.cols())
        return QString("size %1x%2, expected %3x%4").arg(got.rows()).arg(got.cols()).arg(want.rows()).arg(want.cols());
    for (Eigen::Index i = 0; i < got.rows(); ++i)
        for (Eigen::Index j = 0; j < got.cols(); ++j) {
            const double a = got(i, j), b = want(i, j);
            // An entry fails if only one side is NaN, or if the gap exceeds tolerance times max(1,
            // |want|). For example, with tolerance 1e-9 and want 250 the allowed gap is 2.5e-7,
            // and with want 0.3 it is 1e-9. The negated <= also flags an infinite result against a
            // finite reference; two NaNs count as agreement.
            const bool bad = std::isnan(a) != std::isnan(b) ||
                             (!std::isnan(b) && !(std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b))));
            if (bad)
                return QString("(%1,%2): %3, expected %4").arg(i).arg(j).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17);
        }
    return {};
}

bool allNaN(const Eigen::MatrixXd& m)
{
    // Each entry maps to 0 if it is NaN and 1 otherwise, so the sum is zero only when every entry
    // is NaN; an empty matrix also passes.
    return m.unaryExpr([](double v) { return std::isnan(v) ? 0.0 : 1.0; }).sum() == 0.0;
}

// The strings are the keys the reference uses for each estimate, and they also name the data rows.
const std::vector<std::pair<Kind, const char*>> kKinds{{Kind::Correlation, "correlation"},
                                                       {Kind::PartialCorrelation, "partial_correlation"},
                                                       {Kind::Covariance, "covariance"},
                                                       {Kind::Precision, "precision"}};
const std::vector<std::pair<Estimator, const char*>> kEstimators{{Estimator::Empirical, "empirical"},
                                                                 {Estimator::LedoitWolf, "ledoit-wolf"}};

// Region averages as the plug-in holds them: regions x volumes, single precision; two
// shared factors keep the correlations away from 0 and the inverse well conditioned.
Matrix regionAverages(int regions, int volumes, unsigned seed)
{
    // A fixed seed per call gives each data row the same averages on every run.
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal;
    std::vector<std::array<float, 2>> loadings(static_cast<size_t>(regions));
    for (auto& l : loadings)
        l = {0.6f * normal(rng), 0.4f * normal(rng)};
    Matrix m(regions, volumes);
    for (int t = 0; t < volumes; ++t) {
        const float f0 = normal(rng), f1 = normal(rng);
        for (int r = 0; r < regions; ++r)
            m(r, t) =
                480.f + 3.f * r + 12.f * (loadings[size_t(r)][0] * f0 + loadings[size_t(r)][1] * f1 + normal(rng));
    }
    return m;
}

} // namespace

class TestEstimators : public QObject
{
    Q_OBJECT

private slots:
    void matchesReference_data();
    void matchesReference();
    void missingRegionIsLeftOut_data();
    void missingRegionIsLeftOut();
    void tooFewVolumesIsUndefined_data();
    void tooFewVolumesIsUndefined();
    void constantAndDependentRegions();
    void valueModes_data();
    void valueModes();
    void cleaningMatchesLeastSquares_data();
    void cleaningMatchesLeastSquares();
    void cleaningRefusesBadConfounds_data();
    void cleaningRefusesBadConfounds();
    void agreesWithThePluginsEstimation_data();
    void agreesWithThePluginsEstimation();
};

void TestEstimators::matchesReference_data()
{
    QTest::addColumn<Eigen::MatrixXd>("series");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Estimator>("estimator");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<Eigen::MatrixXd>("expected");
    QTest::addColumn<double>("shrinkage"); // NaN: none expected
    // Each reference case yields one row for every estimator and kind pair, 2 x 4 = 8 rows, named
    // "case / kind / estimator".
    for (const auto& c : reference()["cases"]) {
        const Eigen::MatrixXd series = toMatrix(c["series"]);
        for (const auto& [estimator, estimatorName] : kEstimators) {
            const auto& e = c["estimates"][estimatorName];
            for (const auto& [kind, kindName] : kKinds) {
                // The reference has no empirical inverse where the covariance is singular.
                const bool defined = e.contains(kindName);
                double shrinkage = NaN;
                if (estimator == Estimator::LedoitWolf)
                    shrinkage = e[kind == Kind::Correlation ? "shrinkage_correlation" : "shrinkage"].get<double>();
                const std::string row = c["name"].get<std::string>() + " / " + kindName + " / " + estimatorName;
                // Undefined rows carry an empty expected matrix, and the test returns before it
                // would be used.
                QTest::newRow(row.c_str()) << series << kind << estimator << defined
                                           << (defined ? toMatrix(e[kindName]) : Eigen::MatrixXd()) << shrinkage;
            }
        }
    }
}

void TestEstimators::matchesReference()
{
    QFETCH(Eigen::MatrixXd, series);
    QFETCH(Kind, kind);
    QFETCH(Estimator, estimator);
    QFETCH(bool, defined);
    QFETCH(Eigen::MatrixXd, expected);
    QFETCH(double, shrinkage);

    const engine::Estimate e = engine::estimate(series, kind, estimator);
    QCOMPARE(e.defined, defined);
    // The result is regions x regions, which is series.cols() squared, whether or not it is
    // defined.
    QCOMPARE(e.matrix.rows(), series.cols());
    QCOMPARE(e.matrix.cols(), series.cols());
    if (!defined) {
        QVERIFY2(allNaN(e.matrix), "an undefined estimate must be NaN throughout, not zeros");
        // An undefined estimate must give a reason, and a defined one must not.
        QVERIFY(!e.reason.empty());
        return;
    }
    QVERIFY(e.reason.empty());
    const QString diff = difference(e.matrix, expected, 1e-9);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // This compares exactly, not within tolerance, so the estimate must be symmetric bit for bit.
    QVERIFY2(e.matrix == e.matrix.transpose(), "not exactly symmetric");
    // The engine reports a shrinkage exactly for the rows where the reference gives one, that is,
    // the Ledoit-Wolf rows.
    QCOMPARE(e.shrinkage.has_value(), !std::isnan(shrinkage));
    if (e.shrinkage) {
        // The shrinkage must lie strictly between 0 and 1 and match the reference to within 1e-12
        // absolute.
        QVERIFY(*e.shrinkage > 0.0 && *e.shrinkage < 1.0);
        QVERIFY2(
            std::abs(*e.shrinkage - shrinkage) < 1e-12,
            qPrintable(QString("shrinkage %1, expected %2").arg(*e.shrinkage, 0, 'g', 17).arg(shrinkage, 0, 'g', 17)));
    }
}

void TestEstimators::missingRegionIsLeftOut_data()
{
    QTest::addColumn<int>("at");       // where the extra column is inserted
    QTest::addColumn<double>("value"); // what it holds
    QTest::addColumn<int>("sample");   // in which volume (-1: every volume)
    // Rows with sample -1 fill the whole inserted column with NaN, at the first, a middle and the
    // last position.
    QTest::newRow("no voxels, first") << 0 << NaN << -1;
    QTest::newRow("no voxels, middle") << 2 << NaN << -1;
    QTest::newRow("no voxels, last") << 5 << NaN << -1;
    // This row needs the reference series to have at least 18 volumes.
    QTest::newRow("one volume without a finite sample") << 3 << NaN << 17;
    QTest::newRow("one infinite sample") << 1 << Inf << 0;
}

void TestEstimators::missingRegionIsLeftOut()
{
    QFETCH(int, at);
    QFETCH(double, value);
    QFETCH(int, sample);
    // The other regions must come out as if the column had never been there.
    const auto& c = reference()["cases"][0];
    const Eigen::MatrixXd original = toMatrix(c["series"]);
    const Eigen::Index regions = original.cols() + 1;
    Eigen::MatrixXd series(original.rows(), regions);
    // For example, with 5 original regions and at = 2 there are 6 regions: columns 0 and 1 are
    // copied, original columns 2 to 4 land in 3 to 5, and column 2 is the new one. With at = 5,
    // rightCols(0) copies nothing.
    series.leftCols(at) = original.leftCols(at);
    series.rightCols(regions - at - 1) = original.rightCols(regions - at - 1);
    if (sample < 0) {
        series.col(at).setConstant(value);
    } else {
        // In this case the column is a copy of region 0 with a single bad sample, so that one
        // value is all that leaves the region out.
        series.col(at) = original.col(0);
        series(sample, at) = value;
    }
    for (const auto& [estimator, estimatorName] : kEstimators)
        for (const auto& [kind, kindName] : kKinds) {
            const engine::Estimate e = engine::estimate(series, kind, estimator);
            const QString where = QString("%1 / %2: ").arg(kindName, estimatorName);
            QVERIFY2(e.defined, qPrintable(where + QString::fromStdString(e.reason)));
            // leftOut must list exactly the inserted index, and the estimate must still be
            // defined.
            QCOMPARE(e.leftOut, std::vector<int>{at});
            QVERIFY2(allNaN(e.matrix.row(at)) && allNaN(e.matrix.col(at)), qPrintable(where + "row not NaN"));
            Eigen::MatrixXd rest(original.cols(), original.cols());
            // ri and rj count only the kept indices, so rest is e.matrix with row and column at
            // removed. It must match the reference estimate for the unmodified series to within
            // 1e-9.
            for (Eigen::Index i = 0, ri = 0; i < regions; ++i) {
                if (i == at)
                    continue;
                for (Eigen::Index j = 0, rj = 0; j < regions; ++j)
                    if (j != at)
                        rest(ri, rj++) = e.matrix(i, j);
                ++ri;
            }
            const QString diff = difference(rest, toMatrix(c["estimates"][estimatorName][kindName]), 1e-9);
            QVERIFY2(diff.isEmpty(), qPrintable(where + diff));
        }
}

void TestEstimators::tooFewVolumesIsUndefined_data()
{
    QTest::addColumn<int>("volumes");
    QTest::addColumn<int>("regions");
    QTest::addColumn<int>("missing"); // columns of NaN among the regions
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Estimator>("estimator");
    QTest::addColumn<bool>("defined");
    // An undefined estimate's reason names the volume count, except where no region is left.
    QTest::newRow("2 volumes, correlation") << 2 << 3 << 0 << Kind::Correlation << Estimator::Empirical << false;
    QTest::newRow("2 volumes, covariance, shrunk") << 2 << 3 << 0 << Kind::Covariance << Estimator::LedoitWolf << false;
    QTest::newRow("0 volumes") << 0 << 3 << 0 << Kind::Covariance << Estimator::Empirical << false;
    // Three volumes are enough for a correlation even with more regions than volumes.
    QTest::newRow("3 volumes, correlation") << 3 << 6 << 0 << Kind::Correlation << Estimator::Empirical << true;
    // With as many volumes as regions, the empirical partial correlation and precision are
    // expected to be undefined. One more volume, Ledoit-Wolf shrinkage, or one region missing
    // (leaving 4 regions for 5 volumes) makes them defined.
    QTest::newRow("R volumes, partial") << 5 << 5 << 0 << Kind::PartialCorrelation << Estimator::Empirical << false;
    QTest::newRow("R volumes, precision") << 5 << 5 << 0 << Kind::Precision << Estimator::Empirical << false;
    QTest::newRow("R+1 volumes, partial") << 6 << 5 << 0 << Kind::PartialCorrelation << Estimator::Empirical << true;
    QTest::newRow("R volumes, partial, shrunk")
        << 5 << 5 << 0 << Kind::PartialCorrelation << Estimator::LedoitWolf << true;
    QTest::newRow("R volumes, partial, a region missing")
        << 5 << 5 << 1 << Kind::PartialCorrelation << Estimator::Empirical << true;
    // When every column is NaN, no region is left, even with 20 volumes.
    QTest::newRow("every region missing") << 20 << 3 << 3 << Kind::Correlation << Estimator::Empirical << false;
}

void TestEstimators::tooFewVolumesIsUndefined()
{
    QFETCH(int, volumes);
    QFETCH(int, regions);
    QFETCH(int, missing);
    QFETCH(Kind, kind);
    QFETCH(Estimator, estimator);
    QFETCH(bool, defined);
    std::mt19937 rng(7);
    std::normal_distribution<double> normal;
    // Seed 7 gives standard normal data of volumes x regions; 0 volumes gives a 0 x 3 series.
    Eigen::MatrixXd series = Eigen::MatrixXd::NullaryExpr(volumes, regions, [&] { return normal(rng); });
    // The missing regions are the first columns, so the regions that remain sit in the
    // bottom-right block of the estimate.
    series.leftCols(missing).setConstant(NaN);
    const engine::Estimate e = engine::estimate(series, kind, estimator);
    QCOMPARE(e.defined, defined);
    QCOMPARE(e.matrix.rows(), Eigen::Index(regions));
    QCOMPARE(e.matrix.cols(), Eigen::Index(regions));
    if (defined) {
        QVERIFY(e.matrix.bottomRightCorner(regions - missing, regions - missing).allFinite());
    } else {
        QVERIFY2(allNaN(e.matrix), "an undefined estimate must be NaN throughout, not zeros");
        QVERIFY2(!e.shrinkage, "an undefined estimate has no shrinkage");
        QVERIFY(!e.reason.empty());
        // The reason must contain "No region" when all regions are missing, and otherwise the
        // volume count, for example "2 volumes".
        const QString mentions = missing == regions ? QString("No region") : QString::number(volumes) + " volumes";
        QVERIFY2(QString::fromStdString(e.reason).contains(mentions), e.reason.c_str());
    }
}

void TestEstimators::constantAndDependentRegions()
{
    const Eigen::MatrixXd base = toMatrix(reference()["cases"][0]["series"]);
    // A flat region: no correlation with anything, a zero variance for covariance.
    Eigen::MatrixXd flat = base;
    // Region 1 becomes flat, with every sample 512.25.
    flat.col(1).setConstant(512.25);
    const engine::Estimate r = engine::estimate(flat, Kind::Correlation, Estimator::Empirical);
    QVERIFY(r.defined);
    // For a correlation, the flat region is reported as constant and NaN-filled, while the other
    // pairs stay bit-identical to the estimate of the unmodified series, as (0,2) shows.
    QCOMPARE(r.constant, std::vector<int>{1});
    QVERIFY(allNaN(r.matrix.row(1)) && allNaN(r.matrix.col(1)));
    QCOMPARE(r.matrix(0, 2), engine::estimate(base, Kind::Correlation, Estimator::Empirical).matrix(0, 2));
    const engine::Estimate c = engine::estimate(flat, Kind::Covariance, Estimator::Empirical);
    // A covariance flags no constant region: the flat region simply has variance 0 and covariance
    // 0 with every other region.
    QVERIFY(c.constant.empty());
    QCOMPARE(c.matrix(1, 1), 0.0);
    QCOMPARE(c.matrix(1, 3), 0.0);

    // A region that is a copy of another: the empirical covariance has no inverse; the
    // shrunk one has.
    Eigen::MatrixXd copy = base;
    // Column 3 becomes 2 x column 0 + 1, an exact linear dependence, so the empirical covariance
    // is singular.
    copy.col(3) = (2.0 * copy.col(0)).array() + 1.0;
    const engine::Estimate p = engine::estimate(copy, Kind::PartialCorrelation, Estimator::Empirical);
    QVERIFY(!p.defined);
    QVERIFY(allNaN(p.matrix));
    QVERIFY2(QString::fromStdString(p.reason).contains("singular"), p.reason.c_str());
    // Ledoit-Wolf shrinkage makes the same covariance invertible, so the precision is defined and
    // finite.
    const engine::Estimate s = engine::estimate(copy, Kind::Precision, Estimator::LedoitWolf);
    QVERIFY(s.defined);
    QVERIFY(s.matrix.allFinite());
}

void TestEstimators::valueModes_data()
{
    QTest::addColumn<ValueMode>("mode");
    QTest::addColumn<Eigen::MatrixXd>("expected");
    // The input: a negative diagonal entry (as a partial correlation's never is, but a
    // mode must not touch it either way), both signs off the diagonal, a NaN pair.
    auto m = [](std::initializer_list<double> v) {
        Eigen::MatrixXd r(3, 3);
        auto it = v.begin();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r(i, j) = *it++;
        return r;
    };
    // In every mode the diagonal (-2, 1, 3) and the NaN pair stay as they are; only the
    // off-diagonal 0.5 and -0.25 change.
    QTest::newRow("signed") << ValueMode::Signed << m({-2, 0.5, -0.25, 0.5, 1, NaN, -0.25, NaN, 3});
    // Absolute turns -0.25 into 0.25; positive sets negative values to 0; negative sets positive
    // values to 0 and keeps the magnitude of negative ones, so -0.25 becomes 0.25.
    QTest::newRow("absolute") << ValueMode::Absolute << m({-2, 0.5, 0.25, 0.5, 1, NaN, 0.25, NaN, 3});
    QTest::newRow("positive") << ValueMode::Positive << m({-2, 0.5, 0, 0.5, 1, NaN, 0, NaN, 3});
    QTest::newRow("negative") << ValueMode::Negative << m({-2, 0, 0.25, 0, 1, NaN, 0.25, NaN, 3});
}

void TestEstimators::valueModes()
{
    QFETCH(ValueMode, mode);
    QFETCH(Eigen::MatrixXd, expected);
    Eigen::MatrixXd m(3, 3);
    m << -2, 0.5, -0.25, 0.5, 1, NaN, -0.25, NaN, 3;
    engine::applyValueMode(m, mode);
    // A tolerance of 0 makes this an exact comparison; NaN entries are matched by position.
    const QString diff = difference(m, expected, 0.0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestEstimators::cleaningMatchesLeastSquares_data()
{
    QTest::addColumn<bool>("detrend");
    QTest::addColumn<bool>("withConfounds");
    QTest::addColumn<QString>("key");
    // The key names the reference entry that holds the expected cleaned series for that
    // combination.
    QTest::newRow("constant and confounds") << false << true << "plain";
    QTest::newRow("constant, trend and confounds") << true << true << "detrend";
    QTest::newRow("constant and trend") << true << false << "trend only";
}

void TestEstimators::cleaningMatchesLeastSquares()
{
    QFETCH(bool, detrend);
    QFETCH(bool, withConfounds);
    QFETCH(QString, key);
    const auto& c = reference()["cleaning"];
    Eigen::MatrixXd series = toMatrix(c["series"]);
    // Without confounds, a zero-column matrix with one row per volume is passed, so only the
    // constant and, if asked for, the trend are removed.
    const Eigen::MatrixXd confounds = withConfounds ? toMatrix(c["confounds"]) : Eigen::MatrixXd(series.rows(), 0);
    // A missing region rides along untouched.
    series.conservativeResize(Eigen::NoChange, series.cols() + 1);
    series.col(series.cols() - 1).setConstant(NaN);
    const engine::Cleaned cleaned = engine::regressOut(series, confounds, detrend);
    QVERIFY2(cleaned.ok(), cleaned.error.c_str());
    Eigen::MatrixXd expected = toMatrix(c[key.toStdString()]);
    expected.conservativeResize(Eigen::NoChange, expected.cols() + 1);
    expected.col(expected.cols() - 1).setConstant(NaN);
    const QString diff = difference(cleaned.series, expected, 1e-9);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // With the reference confounds, the engine must report {0, 0, 1} as replacedSamples; without
    // confounds it must report none.
    const std::vector<int> replaced = withConfounds ? std::vector<int>{0, 0, 1} : std::vector<int>{};
    QCOMPARE(cleaned.replacedSamples, replaced);
}

void TestEstimators::cleaningRefusesBadConfounds_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("fill"); // written into every row of the last confound column
    QTest::addColumn<QString>("mentions");
    // A confound table with 9 rows for a 10-volume series must be refused with a message giving
    // both counts.
    QTest::newRow("fewer rows than volumes") << 9 << 1.0 << "9 rows for 10 volumes";
    QTest::newRow("a column of n/a only") << 10 << NaN << "no value";
    QTest::newRow("an infinite value") << 10 << Inf << "infinite";
}

void TestEstimators::cleaningRefusesBadConfounds()
{
    QFETCH(int, rows);
    QFETCH(double, fill);
    QFETCH(QString, mentions);
    // The random series and confound values do not matter; the refusal must come from the row
    // count or from the filled last column.
    const Eigen::MatrixXd series = Eigen::MatrixXd::Random(10, 3);
    Eigen::MatrixXd confounds = Eigen::MatrixXd::Random(rows, 2);
    confounds.col(1).setConstant(fill);
    const engine::Cleaned cleaned = engine::regressOut(series, confounds, false);
    QVERIFY(!cleaned.ok());
    QVERIFY2(QString::fromStdString(cleaned.error).contains(mentions), cleaned.error.c_str());
}

void TestEstimators::agreesWithThePluginsEstimation_data()
{
    QTest::addColumn<int>("regions");
    QTest::addColumn<int>("volumes");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("8 regions, correlation") << 8 << 240 << Kind::Correlation;
    QTest::newRow("8 regions, partial correlation") << 8 << 240 << Kind::PartialCorrelation;
    QTest::newRow("25 regions, correlation") << 25 << 300 << Kind::Correlation;
    QTest::newRow("25 regions, partial correlation") << 25 << 300 << Kind::PartialCorrelation;
}

void TestEstimators::agreesWithThePluginsEstimation()
{
    QFETCH(int, regions);
    QFETCH(int, volumes);
    QFETCH(Kind, kind);
    // The seed comes from the row's sizes; for example, 8 regions and 240 volumes give 8240.
    const Matrix averages = regionAverages(regions, volumes, unsigned(regions * 1000 + volumes));
    // The plug-in's measure is stats::corr or stats::partial_corr, matching the kind the engine is
    // asked for.
    const estimation::Measure measure = kind == Kind::Correlation ? &stats::corr : &stats::partial_corr;
    // The whole run and a few intervals, as the plug-in cuts them (1-based, inclusive).
    const estimation::Intervals intervals{{1, volumes}, {1, 60}, {61, 140}, {volumes - 79, volumes}};
    const MatrixList plugin = estimation::estimatePerInterval(averages, measure, intervals);
    // The plug-in must return one matrix per interval, in the same order.
    QCOMPARE(plugin.size(), intervals.size());
    // The engine takes volumes x regions in double.
    const Eigen::MatrixXd series = averages.transpose().cast<double>();
    for (size_t k = 0; k < intervals.size(); ++k) {
        // Converts the 1-based inclusive bounds to a 0-based start and a count: {61,140} gives
        // first 60 and count 80.
        const int first = intervals[k].onset - 1, count = intervals[k].end - first;
        const engine::Estimate e = engine::estimate(series.middleRows(first, count), kind, Estimator::Empirical);
        QVERIFY(e.defined);
        double worst = 0.0;
        // Only off-diagonal entries are compared, and the largest absolute gap is kept for the
        // message.
        for (int i = 0; i < regions; ++i)
            for (int j = 0; j < regions; ++j)
                if (i != j)
                    worst = std::max(worst, std::abs(e.matrix(i, j) - double(plugin[k](i, j))));
        // The 1e-5 absolute bound leaves room for the plug-in's single-precision arithmetic.
        QVERIFY2(worst < 1e-5, qPrintable(QString("interval %1: off by %2").arg(k).arg(worst)));
    }
}

QTEST_GUILESS_MAIN(TestEstimators)
#include "tst_estimators.moc"
