/*
 * Checks the statistics routines against double-precision reference tables and small cases worked
 * by hand. Rows are regions and columns are volumes. corr, partial_corr and cov return rows x rows
 * matrices, while mean and stddev give one value per column. Data-driven slots build their input
 * with fromRows from row-major lists and measure the gap with worst, which reports where the
 * largest deviation sits. Degenerate inputs such as constant rows, no columns, a single sample or
 * a singular correlation are expected to come back as NaN or non-finite values, never as errors.
 */
#include "connectivity/stats.h"

#include <QObject>
#include <QVector>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

Matrix fromRows(int rows, int cols, const QVector<float>& values)
{
    // values is read row-major at r*cols + c and must hold at least rows*cols entries. In a 3 x 8
    // input, (1,0) is values[8].
    Matrix m(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m(r, c) = values[r * cols + c];
    return m;
}

// Largest deviation from a row-major reference, with the worst position in `where`.
double worst(const Matrix& m, const QVector<double>& expected, QString* where, bool relative = false)
{
    // Starting at 0 means a perfect match returns 0 and leaves where unchanged.
    double worstDiff = 0.0;
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            const double want = expected[i * int(m.cols()) + j];
            double diff = std::abs(double(m(i, j)) - want);
            // The relative form divides by max(1, |want|): entries of order one are compared
            // absolutely and larger ones relatively. With want 16.12 and an absolute gap of 3e-4,
            // the relative gap is about 1.9e-5.
            if (relative)
                diff /= std::max(1.0, std::abs(want));
            // Written as !(diff <= worstDiff) so that a NaN difference, which fails every
            // comparison, still counts as the worst.
            if (!(diff <= worstDiff)) {
                // NaN is stored as infinity, so no later finite difference replaces it and the
                // caller's upper bound fails.
                worstDiff = std::isnan(diff) ? std::numeric_limits<double>::infinity() : diff;
                *where = QString("(%1,%2): got %3, numpy %4")
                             .arg(i)
                             .arg(j)
                             .arg(double(m(i, j)), 0, 'g', 9)
                             .arg(want, 0, 'g', 9);
            }
        }
    }
    return worstDiff;
}

} // namespace

class TestStats : public QObject
{
    Q_OBJECT

private slots:
    void againstNumpy_data();
    void againstNumpy();
    void fromRawShapes_data();
    void fromRawShapes();
    void corrEdgeCases_data();
    void corrEdgeCases();
    void meanAndStddevReduceOverRows();
    void covSmallCases();
    void partialCorrProperties();
    void partialCorrOfSingularInputIsNotFinite();
};

// Reference values: tests/connectivity/stats_fixture.py (numpy, double precision). Our sums run in
// single precision, so agreement is to float rounding of values of order one.
void TestStats::againstNumpy_data()
{
    // Each expected table is rows x rows and row-major. The partial tables carry -1 on the
    // diagonal, the convention that partialCorrProperties checks.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QVector<float>>("input");
    QTest::addColumn<QVector<double>>("corr");
    QTest::addColumn<QVector<double>>("partial");
    QTest::addColumn<QVector<double>>("cov");
    QTest::newRow("3x8 hand-picked")
        << 3 << 8 << QVector<float>{1.5, 2,  -0.5, 3.25, 4, 0,  1, 2.5, 0.5,  1, 0.25, 2,
                                    3.5, -1, 0.75, 1.5,  3, -2, 1, 0.5, -1.5, 2, 0,    -0.25}
        << QVector<double>{1, 0.907084015, -0.53770869, 0.907084015, 1, -0.629572336, -0.53770869, -0.629572336, 1}
        << QVector<double>{-1, 0.86794252, 0.102020996, 0.86794252, -1, -0.399603168, 0.102020996, -0.399603168, -1}
        << QVector<double>{2.3828125,   1.859375,    -1.38950893, 1.859375,  1.76339286,
                           -1.39955357, -1.38950893, -1.39955357, 2.80245536};
    // The last row sits near 100. corr removes the offset, but cov keeps the larger spread, which
    // is why cov is compared in relative mode.
    QTest::newRow("4x30 mixed")
        << 4 << 30
        << QVector<float>{-0.21,  -0.52,  0.15,  -1.79,  0.28,  -0.32,  -0.73,  0.1,    -1.95,  -0.16, -0.73,  0.41,
                          0.44,   -0.93,  -0.93, -1.47,  -0.79, 0.32,   0.86,   0.23,   0.03,   -0.87, 0.2,    -0.82,
                          0.24,   -0.2,   0.86,  0.2,    1.37,  -0.41,  0.39,   0.48,   0.39,   0.84,  0.04,   -0.05,
                          0.32,   -0.09,  1.11,  -0.23,  0.43,  -0.42,  -0.92,  0.48,   0.7,    1.14,  0.43,   -0.26,
                          -0.84,  0.17,   -0.27, 0.71,   -0.31, 0.91,   -0.48,  0.42,   -1.05,  -0.57, -1.26,  0.36,
                          -1.52,  -0.5,   -0,    -0.04,  0.88,  0.78,   0.33,   0.91,   0.94,   -1.11, 2.19,   -0.05,
                          -0.61,  0.6,    -0.49, 0.63,   -1.2,  0.73,   -1.26,  0.38,   -0.21,  -0.5,  0.15,   -0.58,
                          -0.77,  0.39,   1.93,  -1,     1.16,  1.08,   96.71,  97.78,  101.8,  89.23, 103.56, 100.16,
                          99.75,  101.28, 92.14, 102.82, 96.76, 101.05, 99.3,   95.92,  92.82,  94.85, 96.34,  103.22,
                          104.63, 103.63, 99.24, 95.75,  103.8, 93.38,  101.59, 100.95, 102.17, 99.6,  104.35, 100.31}
        << QVector<double>{1, -0.905866966,   0.00774179577, 0.878111063,   -0.905866966,
                           1, -0.00522337118, -0.750888028,  0.00774179577, -0.00522337118,
                           1, 0.113208405,    0.878111063,   -0.750888028,  0.113208405,
                           1}
        << QVector<double>{-1, -0.776898445,  -0.157775411, 0.716198967,  -0.776898445,
                           -1, -0.0469799433, 0.224585625,  -0.157775411, -0.0469799433,
                           -1, 0.227039802,   0.716198967,  0.224585625,  0.227039802,
                           -1}
        << QVector<double>{0.58932,        -0.44146,    0.00553517241, 2.70659034,     -0.44146,    0.402997816,
                           -0.00308827586, -1.91392103, 0.00553517241, -0.00308827586, 0.867416552, 0.42334069,
                           2.70659034,     -1.91392103, 0.42334069,    16.1211114};
    QTest::newRow("6x40 shared trend")
        << 6 << 40
        << QVector<float>{-0.19, -0.29, -1.36, -0.99, 1.03,  -0.06, -0.25, 0.97,  -0.7,  1.84,  -0.11, -0.23, 0.04,
                          0.37,  1.06,  -0.31, -0.41, 0.47,  0.8,   1.36,  0.04,  1.51,  -0.46, 1.98,  -0.48, 0.55,
                          0.86,  1.71,  2.18,  0.79,  2.66,  -0.02, 1.15,  0.61,  1.44,  -0.05, -0.17, 2.23,  2.04,
                          1.56,  -0.7,  0.62,  0.5,   1.31,  0.34,  -1.49, -0.06, 0.15,  1,     -0.02, -0.8,  1.43,
                          0.69,  -0.76, -0.3,  1.3,   -0.94, 1.4,   0.48,  0.33,  1.38,  0.11,  0.62,  2.22,  -0.23,
                          2.46,  -1.02, -0.16, 1.62,  0.08,  0.45,  1.58,  1.78,  1.34,  0.33,  1.53,  1.08,  2.13,
                          1.36,  0.2,   -0.13, -1.53, 0.68,  0.52,  0.12,  -1.22, -0.24, 0.86,  0.02,  0.35,  1.4,
                          0.92,  -1.29, 0.7,   -0.58, -1.84, 1.57,  -1.05, 0.15,  1.74,  1.22,  0.48,  -0.32, 0.89,
                          0.55,  1.46,  1.05,  1.42,  -0.79, -0.12, 0.93,  1.16,  0.2,   0.14,  0.84,  1.02,  2.89,
                          0.56,  1.51,  -0.71, -0.1,  -0.3,  -1.24, -0.89, -0.54, -0.65, -1.74, -0.14, 0.11,  -0.08,
                          1.07,  0.11,  0.41,  0.3,   0.48,  -0.68, 0.12,  2.23,  0.79,  0.32,  0.06,  0.92,  0.57,
                          0.81,  1.49,  0.79,  0.58,  0.08,  -0.61, 1.17,  1.13,  0.14,  0.26,  -0.25, -0.12, 0.55,
                          0.86,  1.82,  1.54,  0.45,  0.81,  -1.92, -0.34, 0.56,  1.58,  -1.52, -1.05, -0.32, -1.37,
                          0.18,  0.52,  0.01,  -0.58, 2.21,  1.93,  0.69,  1.88,  -0.36, -0.87, 0.74,  2.32,  0.31,
                          1.32,  1.85,  0.66,  1.48,  0.01,  1.98,  1.14,  0.81,  0.14,  -2.06, 1.14,  0.85,  0.76,
                          0.5,   2.81,  0.86,  0.89,  1,     -1.07, -0.51, -0.29, 0.39,  0.7,   -0.63, 1.21,  -2.21,
                          1.72,  0.89,  1.08,  0.42,  0.72,  0.66,  0.01,  -0.52, 0.83,  0.71,  -0.21, 0.55,  -0.21,
                          2.93,  1.11,  1.24,  1.53,  -2.87, 0.7,   1.81,  -0.39, 1.11,  1.37,  -0.44, 3.94,  0.96,
                          0.84,  0.97,  2.24,  3.58,  0.56,  -0.76}
        << QVector<double>{1, 0.142893322,  0.111106623, 0.368598839,  0.256681458,  0.214195768, 0.142893322,
                           1, 0.0699152293, 0.167388769, 0.0821709397, 0.0684699786, 0.111106623, 0.0699152293,
                           1, 0.241403818,  0.41404529,  0.184880239,  0.368598839,  0.167388769, 0.241403818,
                           1, 0.204127217,  0.316290212, 0.256681458,  0.0821709397, 0.41404529,  0.204127217,
                           1, 0.188778541,  0.214195768, 0.0684699786, 0.184880239,  0.316290212, 0.188778541,
                           1}
        << QVector<double>{-1, 0.080767997,  -0.0653782915, 0.294926458,  0.194814955,  0.0906507435,  0.080767997,
                           -1, 0.0172519233, 0.111251467,   0.0233601026, 0.0017611666, -0.0653782915, 0.0172519233,
                           -1, 0.158218268,  0.378141798,   0.0780598301, 0.294926458,  0.111251467,   0.158218268,
                           -1, 0.0173514454, 0.230228333,   0.194814955,  0.0233601026, 0.378141798,   0.0173514454,
                           -1, 0.0761720289, 0.0906507435,  0.0017611666, 0.0780598301, 0.230228333,   0.0761720289,
                           -1}
        << QVector<double>{0.979601987, 0.135920641,  0.110044808,  0.295960641, 0.294560577,  0.278971859,
                           0.135920641, 0.923628462,  0.0672396154, 0.130505897, 0.0915634615, 0.0865911538,
                           0.110044808, 0.0672396154, 1.00140455,   0.195976538, 0.480405449,  0.243455705,
                           0.295960641, 0.130505897,  0.195976538,  0.658127949, 0.192004487,  0.337649103,
                           0.294560577, 0.0915634615, 0.480405449,  0.192004487, 1.34434455,   0.288026603,
                           0.278971859, 0.0865911538, 0.243455705,  0.337649103, 0.288026603,  1.73160712};
}

void TestStats::againstNumpy()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QVector<float>, input);
    QFETCH(QVector<double>, corr);
    QFETCH(QVector<double>, partial);
    QFETCH(QVector<double>, cov);
    const Matrix x = fromRows(rows, cols, input);
    QString where;

    // corr must give exactly rows x rows, and agree absolutely to 2e-6.
    const Matrix k = stats::corr(x);
    QCOMPARE(k.rows(), Eigen::Index(rows));
    QCOMPARE(k.cols(), Eigen::Index(rows));
    QVERIFY2(worst(k, corr, &where) < 2e-6, qPrintable("corr " + where));

    // The inverse amplifies rounding by the condition number of the correlation matrix.
    QVERIFY2(worst(stats::partial_corr(x), partial, &where) < 2e-5, qPrintable("partial_corr " + where));
    // The relative mode keeps the large variances of the 4x30 row from needing a looser absolute
    // bound.
    QVERIFY2(worst(stats::cov(x), cov, &where, true) < 2e-5, qPrintable("cov " + where));
}

void TestStats::fromRawShapes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    // Empty shapes are included: from_raw must still return a matrix of the requested size without
    // reading any value.
    QTest::newRow("no rows") << 0 << 5;
    QTest::newRow("no columns") << 3 << 0;
    QTest::newRow("one element") << 1 << 1;
    QTest::newRow("voxels x volumes") << 4 << 7;
}

void TestStats::fromRawShapes()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    // Each row is a separate vector, so from_raw has to follow each row pointer instead of
    // assuming one block of storage.
    std::vector<std::vector<float>> data(static_cast<size_t>(rows), std::vector<float>(static_cast<size_t>(cols)));
    std::vector<float*> pointers;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            data[size_t(r)][size_t(c)] = float(r * 100 + c) - 0.5f;
        pointers.push_back(data[size_t(r)].data());
    }
    const Matrix m = stats::from_raw(pointers.data(), uint32_t(rows), uint32_t(cols));
    QCOMPARE(m.rows(), Eigen::Index(rows));
    QCOMPARE(m.cols(), Eigen::Index(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            QCOMPARE(m(r, c), float(r * 100 + c) - 0.5f);
}

void TestStats::corrEdgeCases_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QVector<float>>("input");
    // Row-major expectation; NaN entries must come out NaN.
    QTest::addColumn<QVector<float>>("expected");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("scaled copy gives 1 everywhere")
        << 2 << 3 << QVector<float>{1, 2, 3, 2, 4, 6} << QVector<float>{1, 1, 1, 1};
    QTest::newRow("reversed gives -1 off the diagonal")
        << 2 << 3 << QVector<float>{1, 2, 3, 3, 2, 1} << QVector<float>{1, -1, -1, 1};
    // Row 1 is constant, so its variance is zero and its entries are NaN, even on the diagonal.
    // Row 2 is twice row 0, so their correlation is 1.
    QTest::newRow("constant row is NaN in its row and column")
        << 3 << 4 << QVector<float>{1, 2, 3, 5, 7, 7, 7, 7, 2, 4, 6, 10}
        << QVector<float>{1, nan, 1, nan, nan, nan, 1, nan, 1};
    // With no volumes, every entry, the diagonal included, has no defined correlation.
    QTest::newRow("no volumes gives NaN everywhere")
        << 2 << 0 << QVector<float>{} << QVector<float>{nan, nan, nan, nan};
}

void TestStats::corrEdgeCases()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QVector<float>, input);
    QFETCH(QVector<float>, expected);
    const Matrix k = stats::corr(fromRows(rows, cols, input));
    QCOMPARE(k.rows(), Eigen::Index(rows));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < rows; ++j) {
            // The expectation is rows x rows, so it is indexed with rows, not cols.
            const float want = expected[i * rows + j];
            const QString at = QString("(%1,%2) = %3").arg(i).arg(j).arg(double(k(i, j)));
            if (std::isnan(want))
                QVERIFY2(std::isnan(k(i, j)), qPrintable(at));
            else
                QVERIFY2(std::abs(k(i, j) - want) < 1e-6f, qPrintable(at));
        }
    }
}

void TestStats::meanAndStddevReduceOverRows()
{
    Matrix m(2, 3);
    m << 1, 2, 3, //
        3, 6, 11;
    // Each column is reduced over its two rows, for example (1+3)/2 = 2 and (3+11)/2 = 7.
    const Eigen::VectorXf mu = stats::mean(m);
    const Eigen::VectorXf sd = stats::stddev(m);
    QCOMPARE(mu.size(), Eigen::Index(3));
    QCOMPARE(mu(0), 2.f);
    QCOMPARE(mu(1), 4.f);
    QCOMPARE(mu(2), 7.f);
    // Sample form: two values with mean 7 and spread 4 give sqrt(32 / 1).
    QCOMPARE(sd(0), std::sqrt(2.f));
    QCOMPARE(sd(1), std::sqrt(8.f));
    QCOMPARE(sd(2), std::sqrt(32.f));

    // A single row leaves n - 1 = 0 in the sample form, so every column comes out NaN.
    const Eigen::VectorXf single = stats::stddev(Matrix::Constant(1, 4, 2.f));
    QCOMPARE(single.size(), Eigen::Index(4));
    for (Eigen::Index c = 0; c < 4; ++c)
        QVERIFY(std::isnan(single(c)));
}

void TestStats::covSmallCases()
{
    Matrix m(2, 3);
    m << 1, 2, 3, //
        2, 4, 6;
    // Row 1 doubles row 0. Row 0 varies as 1, 2, 3 with variance 1, so the covariance is 2 and row
    // 1's variance is 4.
    const Matrix c = stats::cov(m);
    QCOMPARE(c(0, 0), 1.f);
    QCOMPARE(c(0, 1), 2.f);
    QCOMPARE(c(1, 0), 2.f);
    QCOMPARE(c(1, 1), 4.f);

    // One volume means n - 1 = 0, so all nine entries are NaN rather than an error.
    const Matrix one = stats::cov(Matrix::Constant(3, 1, 5.f));
    QCOMPARE(one.rows(), Eigen::Index(3));
    QVERIFY(one.array().isNaN().all());
}

void TestStats::partialCorrProperties()
{
    Matrix m(3, 10);
    m << 1, 3, 2, 5, 4, 6, 8, 7, 9, 10, //
        2, 1, 4, 3, 6, 5, 7, 9, 8, 11,  //
        5, 1, 4, 2, 2, 8, 0, 3, 1, 6;
    // These are properties rather than reference values: diagonal -1, every entry within [-1, 1]
    // up to 1e-5, and symmetry.
    const Matrix p = stats::partial_corr(m);
    QCOMPARE(p.rows(), Eigen::Index(3));
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(std::abs(p(i, i) + 1.f) < 1e-5f, qPrintable(QString("diagonal %1 = %2").arg(i).arg(p(i, i))));
        for (int j = 0; j < 3; ++j) {
            QVERIFY2(p(i, j) >= -1.f - 1e-5f && p(i, j) <= 1.f + 1e-5f, qPrintable(QString("(%1,%2)").arg(i).arg(j)));
            QVERIFY2(std::abs(p(i, j) - p(j, i)) < 1e-5f, qPrintable(QString("asymmetric at (%1,%2)").arg(i).arg(j)));
        }
    }
}

void TestStats::partialCorrOfSingularInputIsNotFinite()
{
    // Two identical regions make the correlation matrix singular; no error, non-finite values.
    Matrix m(3, 6);
    m << 1, 4, 2, 8, 5, 7, //
        1, 4, 2, 8, 5, 7,  //
        3, 1, 4, 1, 5, 9;
    // The call must still return a 3 x 3 matrix, and only the values show the singularity.
    const Matrix p = stats::partial_corr(m);
    QCOMPARE(p.rows(), Eigen::Index(3));
    QVERIFY(!p.allFinite());

    // A constant region brings NaN in through corr.
    m.row(2).setConstant(2.f);
    // A constant row already gives NaN in corr, and partial_corr carries it through instead of
    // hiding it.
    QVERIFY(!stats::partial_corr(m).allFinite());
}

// One main per test file, so the stats tests run as their own executable.
QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
