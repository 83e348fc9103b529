// The estimation steps without a window: protocol intervals, per-interval blocks, value
// modes, dumps, the task's failure path and the group comparison.

#include "connectivity/estimation.h"
#include "connectivity/groupcomparison.h"
#include "connectivity/stats.h"
#include "lumetra/lumetra.h"
#include "model/subject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

using estimation::Intervals;
using Protocol = Subject::Protocol;

namespace {

// Fills in a condition whose interval count always equals the number of (start, end) pairs given.
// This lets each test state only index, name and volume pairs.
Protocol::Condition condition(int index, const QString& name, const std::vector<std::pair<int, int>>& intervals)
{
    Protocol::Condition c;
    c.name = name;
    c.index = index;
    c.numberOfIntervals = static_cast<int>(intervals.size());
    c.intervals = intervals;
    return c;
}

// Rows are seeded sine waves of different frequencies plus a ramp: distinct, non-constant.
Matrix seededData(int rows, int cols)
{
    // Row r uses frequency 0.3*(r+1), phase r and a ramp whose sign alternates with r's parity, so
    // each row has its own shape; for example m(0,1) = sin(0.3) + 0.01.
    Matrix m(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m(r, c) = std::sin(0.3f * (r + 1) * c + r) + 0.01f * c * (r % 2 ? -1 : 1);
    return m;
}

// A quiet NaN compares unequal even to itself, so the value-mode checks test for it with isnan
// instead of ==.
const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// QTest runs each private slot as a test case. A slot ending in _data supplies rows that the slot
// of the same name reads with QFETCH.
class TestEstimation : public QObject
{
    Q_OBJECT

private slots:
    void intervalsInOnsetOrder();
    void invalidProtocolsAreRefused_data();
    void invalidProtocolsAreRefused();
    void perIntervalBlocksMatchCorrOfTheColumns();
    void wholeRunIsOneMatrix();
    void valueModes_data();
    void valueModes();
    void dumpsUseTheTemplateAndIndex();
    void exceptionInTheTaskBecomesAnError();
    void groupEqualSizes();
    void groupUnequalSizesArePadded();
    void groupFilteredAbortsOnMissingTree();
    void groupRefusesAResultWithoutMatrices();
    void tableFormatting();
    void groupNamesTheUndefinedResult();
};

void TestEstimation::intervalsInOnsetOrder()
{
    // Conditions interleave; the result follows the interval starts, whatever the condition.
    Protocol p;
    // The two conditions interleave: Rest owns volumes 1..20 and 41..60 and Task owns 21..40. The
    // expected list is ordered by start volume, not grouped by condition.
    p.addCondition(condition(0, "Rest", {{1, 20}, {41, 60}}));
    p.addCondition(condition(1, "Task", {{21, 40}}));
    Intervals intervals;
    QString reason;
    // The 60 passed here is the number of volumes, and an interval may end exactly on it. The
    // refusal case uses 61, one past it.
    QVERIFY2(estimation::intervalsInOnsetOrder(p, 60, &intervals, &reason), qPrintable(reason));
    const Intervals expected{{1, 20, "Rest"}, {21, 40, "Task"}, {41, 60, "Rest"}};
    QCOMPARE(intervals, expected);

    // Two conditions starting at the same volume: the one added last owns the onset.
    Protocol shared;
    shared.addCondition(condition(0, "A", {{10, 12}}));
    shared.addCondition(condition(1, "B", {{10, 30}}));
    QVERIFY(estimation::intervalsInOnsetOrder(shared, 30, &intervals, &reason));
    // One entry, not two: the result holds one interval per onset, and B took onset 10 after A, so
    // A's 10..12 is gone.
    QCOMPARE(intervals, (Intervals{{10, 30, "B"}}));

    // A protocol without intervals gives no interval.
    Protocol empty;
    empty.addCondition(condition(0, "Nothing", {}));
    QVERIFY(estimation::intervalsInOnsetOrder(empty, 30, &intervals, &reason));
    QVERIFY(intervals.empty());
}

void TestEstimation::invalidProtocolsAreRefused_data()
{
    // kind selects how the protocol is broken. mentions is a substring that the refusal reason
    // must contain.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("interval past the last volume") << 0 << "Interval 50 to 61 of condition \"Late\"";
    QTest::newRow("start before volume 1") << 1 << "Interval 0 to 5 of condition \"Early\"";
    QTest::newRow("end before start") << 2 << "Interval 30 to 20 of condition \"Backwards\"";
    // Onset 15 points at condition index 7, which was never added.
    QTest::newRow("onset names a missing condition") << 3 << "no condition 7";
    QTest::newRow("condition lacks the onset's interval")
        << 4 << "Condition \"Moved\" has no interval starting at volume 15";
}

void TestEstimation::invalidProtocolsAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, mentions);
    Protocol p;
    // A valid condition is always added first, so the end of the test can show that a refusal
    // still reports valid intervals.
    p.addCondition(condition(0, "Fine", {{1, 10}}));
    switch (kind) {
    case 0: p.addCondition(condition(1, "Late", {{50, 61}})); break;
    case 1: p.addCondition(condition(1, "Early", {{0, 5}})); break;
    case 2: p.addCondition(condition(1, "Backwards", {{30, 20}})); break;
    // Writing straight into conditionOfOnset creates an onset with no matching condition.
    case 3: p.conditionOfOnset.insert(15, 7); break;
    case 4:
        p.addCondition(condition(1, "Moved", {{15, 20}}));
        // Editing conditions directly, without addCondition, leaves the onset map pointing at 15.
        p.conditions[1].intervals = {{16, 20}};
        break;
    }
    Intervals intervals;
    QString reason;
    // The call returns false on refusal but still fills intervals, so the caller gets both the
    // reason and the onsets.
    QVERIFY(!estimation::intervalsInOnsetOrder(p, 60, &intervals, &reason));
    QVERIFY2(reason.contains(mentions), qPrintable(reason));
    // Every onset is still named, for a whole-run result of the same subject.
    QCOMPARE(int(intervals.size()), p.conditionOfOnset.size());
    // Fine's 1..10 is valid in every kind, so it must come back unchanged next to the broken
    // entry.
    QVERIFY(std::find(intervals.cbegin(), intervals.cend(), ProtocolInterval{1, 10, "Fine"}) != intervals.cend());
}

void TestEstimation::perIntervalBlocksMatchCorrOfTheColumns()
{
    const Matrix data = seededData(4, 60);
    // Each interval is 1-based and inclusive. Onset 21 maps to column 20, and every interval here
    // is 20 columns long.
    const Intervals intervals{{1, 20}, {21, 40}, {41, 60}};
    const MatrixList result = estimation::estimatePerInterval(data, &stats::corr, intervals);
    QCOMPARE(int(result.size()), 3);
    for (int i = 0; i < 3; ++i) {
        // onset - 1 converts the 1-based volume to a 0-based column, for example 41 to 40.
        const Matrix block = data.middleCols(intervals[i].onset - 1, 20);
        const Matrix expected = stats::corr(block);
        QCOMPARE(result[i].rows(), Eigen::Index(4));
        // Each block keeps all 4 rows, so every result is 4 x 4, the correlation of those rows
        // over the interval's columns only.
        QVERIFY2(result[i].isApprox(expected, 1e-6f), qPrintable(QString("interval %1").arg(i)));
    }
    // The first block really is columns 0..19: a different block gives a different matrix.
    QVERIFY(!result[0].isApprox(stats::corr(data.middleCols(1, 20)), 1e-3f));

    // Hand-checkable: two rows, perfectly correlated in the first interval, anti in the second.
    Matrix two(2, 6);
    // In columns 1..3 the second row doubles the first, so corr is 1. In columns 4..6 it holds 6,
    // 4, 2 while the first rises 1, 2, 3, so corr is -1.
    two << 1, 2, 3, 1, 2, 3, //
        2, 4, 6, 6, 4, 2;
    // {1, 3} and {4, 6} select columns 0..2 and 3..5.
    const MatrixList signs = estimation::estimatePerInterval(two, &stats::corr, {{1, 3}, {4, 6}});
    QVERIFY(std::abs(signs[0](0, 1) - 1.f) < 1e-5f);
    QVERIFY(std::abs(signs[1](0, 1) + 1.f) < 1e-5f);

    // An interval outside the data is never read.
    QCOMPARE(int(estimation::estimatePerInterval(data, &stats::corr, {{50, 70}}).size()), 0);
}

void TestEstimation::wholeRunIsOneMatrix()
{
    const Matrix data = seededData(3, 50);
    // partial_corr is passed through the same function-pointer slot as corr, so any estimator with
    // that signature fits.
    const MatrixList result = estimation::estimateWholeRun(data, &stats::partial_corr);
    QCOMPARE(int(result.size()), 1);
    QVERIFY(result[0].isApprox(stats::partial_corr(data)));
    // No region selected: 0 x 0.
    const MatrixList none = estimation::estimateWholeRun(Matrix(0, 50), &stats::corr);
    // The whole-run call still returns one element, so indexing none[0] is valid. Zero rows give a
    // 0 x 0 matrix.
    QCOMPARE(none[0].size(), Eigen::Index(0));
}

void TestEstimation::valueModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("in");
    QTest::addColumn<float>("out");
    // Mode numbers follow the row names: 0 absolute, 1 positive, 2 negative. Only absolute lets
    // NaN through. Negative flips negatives to positive, so -inf becomes +inf.
    const struct
    {
        const char* name;
        int mode;
        float in, out;
    } rows[] = {
        {"absolute keeps 0.4", 0, 0.4f, 0.4f},   {"absolute flips -0.4", 0, -0.4f, 0.4f},
        {"absolute keeps NaN", 0, NaN, NaN},     {"positive keeps 0.4", 1, 0.4f, 0.4f},
        {"positive zeroes -0.4", 1, -0.4f, 0.f}, {"positive zeroes NaN", 1, NaN, 0.f},
        {"negative flips -0.4", 2, -0.4f, 0.4f}, {"negative zeroes 0.4", 2, 0.4f, 0.f},
        {"negative zeroes NaN", 2, NaN, 0.f},    {"negative of -inf", 2, -INFINITY, INFINITY},
        {"positive keeps zero", 1, 0.f, 0.f},
    };
    // Each row name becomes the data tag shown when that case fails.
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.mode << r.in << r.out;
}

void TestEstimation::valueModes()
{
    QFETCH(int, mode);
    QFETCH(float, in);
    QFETCH(float, out);
    // The diagonal is treated like every other element.
    Matrix m = Matrix::Constant(2, 2, in);
    // Two copies check that every matrix in the list is rewritten, not just the first.
    MatrixList list{m, m};
    // The list is changed in place, and the integer is cast to the mode enumeration.
    estimation::applyValueMode(list, static_cast<MatrixValues>(mode));
    for (const Matrix& r : list)
        for (int i = 0; i < 4; ++i) {
            // All four entries are equal, so walking data() covers the diagonal without caring
            // about storage order.
            const float v = r.data()[i];
            // NaN never equals NaN, so a NaN expectation is checked with isnan and everything else
            // with exact equality.
            QVERIFY2(std::isnan(out) ? std::isnan(v) : v == out, qPrintable(QString::number(v)));
        }
}

void TestEstimation::dumpsUseTheTemplateAndIndex()
{
    QTemporaryDir dir;
    MatrixList list{Matrix::Identity(2, 2), Matrix::Constant(3, 3, 0.5f)};
    // The template begins with '/' because it is appended to the directory path. %1 becomes the
    // list index starting at 0.
    estimation::dumpMatrices(list, dir.path(), QStringLiteral("/correlation_mtx_%1_treatment_pass_1.csv"));
    // Sorting by name puts index 0 first, so files[1] is the 3 x 3 matrix.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{"correlation_mtx_0_treatment_pass_1.csv", "correlation_mtx_1_treatment_pass_1.csv"}));
    QFile second(dir.filePath(files[1]));
    QVERIFY(second.open(QIODevice::ReadOnly));
    // The 3 x 3 matrix writes one newline-terminated line per row, three in all.
    QCOMPARE(second.readAll().count('\n'), 3);
}

void TestEstimation::exceptionInTheTaskBecomesAnError()
{
    // Memory exhaustion inside the pool task reaches the dialog's thread when the task is
    // waited for: it must become an error text, not an exception in the event loop, and
    // must not pass for a cancellation.
    MatrixList result{Matrix::Zero(1, 1)};
    QString error;
    // The lambda throws inside the thread pool. takeResult must turn that into Failed with a
    // non-empty text.
    QFuture<MatrixList> failing = QtConcurrent::run([]() -> MatrixList { throw std::bad_alloc(); });
    QCOMPARE(estimation::takeResult(failing, &result, &error), estimation::TaskOutcome::Failed);
    QVERIFY(result.empty());
    QVERIFY(!error.isEmpty());

    // A Failure carries its own text, which must reach error unchanged.
    QFuture<MatrixList> explained =
        QtConcurrent::run([]() -> MatrixList { throw estimation::Failure(QStringLiteral("too big")); });
    QCOMPARE(estimation::takeResult(explained, &result, &error), estimation::TaskOutcome::Failed);
    QCOMPARE(error, QStringLiteral("too big"));

    // The normal path returns Finished and hands over the task's list.
    QFuture<MatrixList> fine = QtConcurrent::run([] { return MatrixList{Matrix::Identity(2, 2)}; });
    QCOMPARE(estimation::takeResult(fine, &result, &error), estimation::TaskOutcome::Finished);
    QCOMPARE(int(result.size()), 1);

    // A future started, cancelled and finished by hand ends with no result. takeResult must report
    // Cancelled, not Failed, and empty a result that held one matrix.
    QFutureInterface<MatrixList> cancelled;
    cancelled.reportStarted();
    cancelled.cancel();
    cancelled.reportFinished();
    QCOMPARE(estimation::takeResult(cancelled.future(), &result, &error), estimation::TaskOutcome::Cancelled);
    QVERIFY(result.empty());
}

// Wraps one matrix as a group entry. With a tree, mst holds the second element of the pair
// returned by minimum_spanning_tree for that matrix.
static groupcomparison::Entry entry(const QString& name, const Matrix& m, bool withTree = true)
{
    groupcomparison::Entry e;
    e.name = name;
    e.matrices = {m};
    e.hasMst = withTree;
    if (withTree)
        e.mst = {lumetra::mst::minimum_spanning_tree(m, false, true).second};
    return e;
}

// A symmetric matrix with zero diagonal and known eigenvalues is easiest to reason about;
// the distances themselves come from the library and are compared against it.
static Matrix symmetric(int n, float scale)
{
    // The diagonal stays 0. Each off-diagonal entry is scale * (0.1 + 0.05k) with k = (7i + 3j)
    // mod 5, in 0..4. For i=0, j=1, k = 3, giving scale * 0.25.
    Matrix m = Matrix::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            m(i, j) = m(j, i) = scale * (0.1f + 0.05f * ((i * 7 + j * 3) % 5));
    return m;
}

void TestEstimation::groupEqualSizes()
{
    const Matrix a = symmetric(5, 1.f), b = symmetric(5, 0.5f);
    QStringList out;
    // false selects the full matrices rather than the trees. Output lines are appended to out.
    const Matrix table = groupcomparison::compare({entry("A", a), entry("B", b)}, false, &out);
    // The three lines are the mode line, the progress line and the formatted table.
    QCOMPARE(out.size(), 3);
    QCOMPARE(out[0], QStringLiteral("Will full the full-weighted connectivity matrices."));
    QCOMPARE(out[1], QStringLiteral("Computing distance score..."));
    QCOMPARE(table.rows(), Eigen::Index(2));
    // Only pairs i < j are computed, so the lower triangle keeps its zero.
    QCOMPARE(table(1, 0), 0.f); // lower triangle untouched
    Matrix ca = a, cb = b;
    // The last argument is the node count, 5 for both matrices here.
    QCOMPARE(table(0, 1), lumetra::distances::spectral_euclidean(ca, cb, 5));
    QCOMPARE(table(0, 0), 0.f);
    QVERIFY(table(0, 1) > 0.f);
    // The printed table must be exactly formatTable of the returned matrix, so the text and the
    // numbers agree.
    QCOMPARE(out[2], groupcomparison::formatTable(table));
}

void TestEstimation::groupUnequalSizesArePadded()
{
    // The padding size is the largest node count whichever subject comes first.
    for (bool smallFirst : {true, false}) {
        // 4 and 6 nodes, so the sizes differ and the padding message replaces the usual mode line
        // first.
        const Matrix small = symmetric(4, 1.f), large = symmetric(6, 1.f);
        QStringList out;
        const Matrix table = groupcomparison::compare(
            smallFirst ? std::vector<groupcomparison::Entry>{entry("S", small), entry("L", large)}
                       : std::vector<groupcomparison::Entry>{entry("L", large), entry("S", small)},
            false, &out);
        QCOMPARE(out[0], QStringLiteral("Group matrix sizes do not match. They will be padded with zeros."));
        Matrix s = small, l = large;
        // The size is 6 in both orders. Only the argument order follows the order of the subjects.
        const float expected = smallFirst ? lumetra::distances::spectral_euclidean(s, l, 6)
                                          : lumetra::distances::spectral_euclidean(l, s, 6);
        QCOMPARE(table(0, 1), expected);
    }
}

void TestEstimation::groupFilteredAbortsOnMissingTree()
{
    const Matrix m = symmetric(5, 1.f);
    QStringList out;
    // true selects the trees. B has none, so comparison stops after two lines and returns an empty
    // matrix.
    const Matrix table = groupcomparison::compare({entry("A", m), entry("B", m, false), entry("C", m)}, true, &out);
    QCOMPARE(out, (QStringList{"Will use the MST-filtered connectivity matrices.",
                               "Subject is missing MST configuraiton. Aborting comparison."}));
    QCOMPARE(table.size(), Eigen::Index(0));

    // With trees everywhere the trees are compared, not the full matrices.
    out.clear();
    // The second matrix is the first scaled by 2, and each entry builds its own tree in the
    // helper.
    const auto withTrees = std::vector<groupcomparison::Entry>{entry("A", m), entry("B", symmetric(5, 2.f))};
    const Matrix filtered = groupcomparison::compare(withTrees, true, &out);
    // mst[0] is the tree stored by the entry helper, so the distance is computed on the trees
    // themselves.
    Matrix ta = withTrees[0].mst[0], tb = withTrees[1].mst[0];
    QCOMPARE(filtered(0, 1), lumetra::distances::spectral_euclidean(ta, tb, 5));
}

void TestEstimation::groupRefusesAResultWithoutMatrices()
{
    // A default Entry has no matrices at all; the comparison must name it and abort instead of
    // reading matrices[0].
    groupcomparison::Entry empty;
    empty.name = QStringLiteral("No intervals");
    QStringList out;
    const Matrix table = groupcomparison::compare({entry("A", symmetric(3, 1.f)), empty}, false, &out);
    // Only the abort line is written: the check happens before the mode and progress lines.
    QCOMPARE(out.size(), 1);
    QVERIFY2(out[0].contains("No intervals") && out[0].contains("Aborting"), qPrintable(out[0]));
    QCOMPARE(table.size(), Eigen::Index(0));
}

void TestEstimation::tableFormatting()
{
    Matrix t(2, 2);
    // Row-major fill: (0,0)=0.5, (0,1)=1234567, (1,0)=0, (1,1)=1/3.
    t << 0.5f, 1234567.f, 0.f, 1.f / 3.f;
    // Every value is followed by a tab and every row by a newline. Numbers keep six significant
    // digits, so 1234567 becomes 1.23457e+06 and 1/3 becomes 0.333333.
    QCOMPARE(groupcomparison::formatTable(t), QStringLiteral("0.5\t1.23457e+06\t\n0\t0.333333\t\n"));
}

void TestEstimation::groupNamesTheUndefinedResult()
{
    // "B" had a constant region: its row and column are NaN. The other text stays as it was.
    Matrix b = symmetric(4, 1.f);
    // Row and column 2 of B become NaN, the same shape corr gives for a constant region.
    b.row(2).setConstant(std::numeric_limits<float>::quiet_NaN());
    b.col(2).setConstant(std::numeric_limits<float>::quiet_NaN());
    QStringList out;
    const Matrix table = groupcomparison::compare(
        {entry("A", symmetric(4, 1.f)), entry("B", b), entry("C", symmetric(4, 2.f))}, false, &out);
    // The output is the mode line, B's warning, the progress line and the table. The warning sits
    // between mode and progress.
    QCOMPARE(out.size(), 4);
    QCOMPARE(out[0], QStringLiteral("Will full the full-weighted connectivity matrices."));
    QCOMPARE(out[1], QStringLiteral("The matrix of \"B\" holds undefined entries: its distances are n/a."));
    QCOMPARE(out[2], QStringLiteral("Computing distance score..."));
    // Only pairs that involve B, (0,1) and (1,2), are NaN. A against C stays finite.
    QVERIFY(std::isnan(table(0, 1)) && std::isnan(table(1, 2)));
    QVERIFY(std::isfinite(table(0, 2)));
    QVERIFY2(!out[3].contains("nan"), qPrintable(out[3]));
    // In the first table line the fields are (0,0) then (0,1). The second field, A against B,
    // prints as n/a.
    QCOMPARE(out[3].split('\n').at(0).split('\t').at(1), QStringLiteral("n/a"));
}

// The tests need no GUI application object, only the core event machinery that QtConcurrent
// futures use.
QTEST_GUILESS_MAIN(TestEstimation)
#include "tst_estimation.moc"
