// Group-level statistics against numpy/scipy references (fixtures/*.json from make_fixtures.py),
// plus properties a permutation test must have: planted effects found, no effect giving uniform p,
// and the same seed giving the same answer on any number of threads.
#include "groupstats/edgeindex.h"
#include "groupstats/fdr.h"
#include "groupstats/nbs.h"
#include "groupstats/permanova.h"
#include "groupstats/permutationstream.h"
#include "groupstats/spectraldistances.h"
#include "groupstats/tangentspace.h"
#include "groupstats/twosample.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

using namespace groupstats;

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// NaN marks an untestable value in inputs and expected outputs; close() treats two NaNs as equal,
// so NaN positions must match exactly.
const double undefined = std::numeric_limits<double>::quiet_NaN();

// Fixtures are read from the GROUPSTATS_FIXTURES folder. A missing file aborts the run, while
// unparsable JSON yields an empty object whose lookups give empty arrays and zeros.
QJsonObject fixture(const char* name)
{
    QFile f(QStringLiteral(GROUPSTATS_FIXTURES "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A missing key gives an empty array and therefore a zero-length vector, which firstDifference
// reports as a size mismatch instead of passing.
Eigen::VectorXd vector(const QJsonArray& a)
{
    Eigen::VectorXd v(a.size());
    for (int i = 0; i < a.size(); ++i)
        v(i) = a[i].toDouble();
    return v;
}

std::vector<int> ints(const QJsonArray& a)
{
    std::vector<int> v;
    for (const auto& x : a)
        v.push_back(x.toInt());
    return v;
}

// Row-major n x n from a flat array.
Eigen::MatrixXd square(const QJsonArray& a)
{
    // The side is the rounded square root of the length. For example, 16 entries give a 4 x 4
    // matrix, with entry i * 4 + j at row i, column j. The array must hold a square number of
    // values.
    const auto n = static_cast<Eigen::Index>(std::lround(std::sqrt(a.size())));
    Eigen::MatrixXd m(n, n);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j)
            m(i, j) = a[static_cast<int>(i * n + j)].toDouble();
    return m;
}

// Passes when the difference is within the absolute part plus relative times the larger magnitude.
// For example, 1 and 1 + 1e-10 pass with relative 1e-9. But 1e-10 and 0 pass only with an absolute
// part of at least 1e-10, since the relative part alone allows 1e-19. NaN matches only NaN.
bool close(double a, double b, double relative, double absolute = 0.0)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= absolute + relative * std::max(std::fabs(a), std::fabs(b));
}

// Names the first element where two vectors differ beyond the tolerance.
QString firstDifference(const Eigen::VectorXd& got, const Eigen::VectorXd& want, double relative, double absolute = 0.0)
{
    if (got.size() != want.size())
        return QString("size %1 instead of %2").arg(got.size()).arg(want.size());
    for (Eigen::Index i = 0; i < got.size(); ++i)
        if (!close(got(i), want(i), relative, absolute))
            return QString("element %1: %2 instead of %3").arg(i).arg(got(i), 0, 'g', 17).arg(want(i), 0, 'g', 17);
    return {};
}

// Copies the matrix into a vector in Eigen's storage order, column-major by default, so two
// matrices are compared element by element at equal positions.
Eigen::VectorXd flat(const Eigen::MatrixXd& m)
{
    return Eigen::Map<const Eigen::VectorXd>(m.data(), m.size());
}

// Kolmogorov-Smirnov distance of a sample from the uniform distribution on [0, 1].
double uniformDistance(std::vector<double> p)
{
    std::sort(p.begin(), p.end());
    double d = 0.0;
    const double n = static_cast<double>(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        d = std::max({d, (i + 1) / n - p[i], p[i] - i / n});
    return d;
}

// Half-open: range(8, 16) gives 8 to 15, and begin >= end gives an empty vector.
std::vector<int> range(int begin, int end)
{
    std::vector<int> v;
    for (int i = begin; i < end; ++i)
        v.push_back(i);
    return v;
}

// Two groups of `perGroup` subjects, `edges` normal values each; group A shifted by `shift` on the
// first `shifted` edges.
Eigen::MatrixXd simulated(std::mt19937_64& rng, int perGroup, Eigen::Index edges, Eigen::Index shifted, double shift)
{
    std::normal_distribution<double> normal;
    Eigen::MatrixXd v(2 * perGroup, edges);
    for (Eigen::Index i = 0; i < v.size(); ++i)
        v.data()[i] = normal(rng);
    v.topLeftCorner(perGroup, shifted).array() += shift;
    return v;
}

// Largest component (in edges) of the edges whose t passes the threshold, by a plain search.
int largestComponent(const Eigen::VectorXd& t, int nodes, double threshold, Tail tail)
{
    const auto pairs = edgeNodes(nodes);
    std::vector<int> label(static_cast<std::size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        label[static_cast<std::size_t>(i)] = i;
    // Relabel until stable: every node ends with the smallest label of its component.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t e = 0; e < pairs.size(); ++e)
            if (suprathreshold(t(static_cast<Eigen::Index>(e)), threshold, tail)) {
                int& a = label[static_cast<std::size_t>(pairs[e].first)];
                int& b = label[static_cast<std::size_t>(pairs[e].second)];
                if (a != b) {
                    a = b = std::min(a, b);
                    changed = true;
                }
            }
    }
    // Keyed by the label of an edge's first node, which equals the label of its second node once
    // the labels are stable.
    std::map<int, int> edges;
    for (std::size_t e = 0; e < pairs.size(); ++e)
        if (suprathreshold(t(static_cast<Eigen::Index>(e)), threshold, tail))
            ++edges[label[static_cast<std::size_t>(pairs[e].first)]];
    int largest = 0;
    for (const auto& [root, count] : edges)
        largest = std::max(largest, count);
    return largest;
}

} // namespace

// Reference slots read fixture files; property slots build their own data from generators with
// fixed seeds, so every run sees the same numbers.
class TestGroupStatistics : public QObject
{
    Q_OBJECT

private slots:
    void edgeTestsMatchReference();
    void twoSampleRefusesBadGroups_data();
    void twoSampleRefusesBadGroups();
    void benjaminiHochbergSteps_data();
    void benjaminiHochbergSteps();
    void nbsComponentsMatchReference_data();
    void nbsComponentsMatchReference();
    void nbsFindsPlantedComponent();
    void nbsNullMatchesDirectComputation_data();
    void nbsNullMatchesDirectComputation();
    void permutationsIndependentOfThreads();
    void permanovaMatchesReference();
    void permanovaCountsTiesAsReached();
    void permanovaRefusesBadDesigns_data();
    void permanovaRefusesBadDesigns();
    void noEffectGivesUniformP();
    void plantedEffectsGiveSmallP();
    void permutationStreamIsUniform();
    void tangentSpaceMatchesReference_data();
    void tangentSpaceMatchesReference();
    void tangentSpaceRefusesIndefinite();
    void spectralDistancesMatchReference();
};

// Each subject's matrix is reduced to its upper triangle and Fisher-transformed, giving one row
// per subject and one column per edge, the layout twoSampleT and networkBasedStatistic take.
void TestGroupStatistics::edgeTestsMatchReference()
{
    const QJsonObject f = fixture("edges.json");
    const int nodes = f["nodes"].toInt();
    const QJsonArray matrices = f["matrices"].toArray();
    Eigen::MatrixXd z(matrices.size(), edgeCount(nodes));
    for (int s = 0; s < matrices.size(); ++s)
        z.row(s) = upperTriangle(square(matrices[s].toArray())).unaryExpr(&fisherZ).transpose();
    QVERIFY2(std::isfinite(z(2, 3)), "a perfect correlation must be clipped, not turned into inf");

    const TwoSampleResult r = twoSampleT(z, ints(f["groupA"].toArray()), ints(f["groupB"].toArray()));
    // Means get a tiny absolute floor so entries near zero are not judged by a relative tolerance
    // alone; t, p and q use relative tolerances only.
    QString d = firstDifference(r.meanA, vector(f["meanA"].toArray()), 1e-12, 1e-15);
    QVERIFY2(d.isEmpty(), qPrintable("mean A, " + d));
    d = firstDifference(r.meanB, vector(f["meanB"].toArray()), 1e-12, 1e-15);
    QVERIFY2(d.isEmpty(), qPrintable("mean B, " + d));
    d = firstDifference(r.t, vector(f["t"].toArray()), 1e-9);
    QVERIFY2(d.isEmpty(), qPrintable("t, " + d));
    d = firstDifference(r.p, vector(f["p"].toArray()), 1e-8);
    QVERIFY2(d.isEmpty(), qPrintable("p, " + d));
    // The constant edge (4, 5): zero pooled variance.
    QCOMPARE(r.t(edgeCount(nodes) - 1), 0.0);
    QCOMPARE(r.p(edgeCount(nodes) - 1), 1.0);

    // The p vector is copied into a std::vector for benjaminiHochberg, and q comes back in the
    // same order as p.
    const std::vector<double> q = benjaminiHochberg(std::vector<double>(r.p.data(), r.p.data() + r.p.size()));
    d = firstDifference(Eigen::Map<const Eigen::VectorXd>(q.data(), static_cast<Eigen::Index>(q.size())),
                        vector(f["q"].toArray()), 1e-8);
    QVERIFY2(d.isEmpty(), qPrintable("q, " + d));

    // A non-finite value makes its feature untestable, not the others.
    Eigen::MatrixXd broken = z;
    broken(5, 0) = undefined;
    const TwoSampleResult b = twoSampleT(broken, ints(f["groupA"].toArray()), ints(f["groupB"].toArray()));
    QVERIFY(std::isnan(b.t(0)) && std::isnan(b.p(0)) && std::isnan(b.meanA(0)));
    QCOMPARE(b.t(1), r.t(1));
}

void TestGroupStatistics::twoSampleRefusesBadGroups_data()
{
    QTest::addColumn<std::vector<int>>("groupA");
    QTest::addColumn<std::vector<int>>("groupB");
    // Each row is one way a design for four subjects (rows 0 to 3) can be invalid; both twoSampleT
    // and networkBasedStatistic must reject it with invalid_argument.
    QTest::newRow("group of one") << std::vector<int>{0} << std::vector<int>{1, 2, 3};
    QTest::newRow("empty group") << std::vector<int>{} << std::vector<int>{1, 2, 3};
    QTest::newRow("subject in both groups") << std::vector<int>{0, 1} << std::vector<int>{1, 2};
    QTest::newRow("subject twice in a group") << std::vector<int>{0, 0} << std::vector<int>{1, 2};
    QTest::newRow("row out of range") << std::vector<int>{0, 1} << std::vector<int>{2, 4};
    QTest::newRow("negative row") << std::vector<int>{0, 1} << std::vector<int>{2, -1};
}

void TestGroupStatistics::twoSampleRefusesBadGroups()
{
    QFETCH(std::vector<int>, groupA);
    QFETCH(std::vector<int>, groupB);
    const Eigen::MatrixXd data = Eigen::MatrixXd::Random(4, edgeCount(4));
    QVERIFY_EXCEPTION_THROWN(twoSampleT(data, groupA, groupB), std::invalid_argument);
    NbsSettings s;
    // Three permutations keep the call short.
    s.permutations = 3;
    QVERIFY_EXCEPTION_THROWN(networkBasedStatistic(data, 4, groupA, groupB, s), std::invalid_argument);
}

void TestGroupStatistics::benjaminiHochbergSteps_data()
{
    QTest::addColumn<std::vector<double>>("p");
    QTest::addColumn<std::vector<double>>("q");
    QTest::newRow("empty") << std::vector<double>{} << std::vector<double>{};
    // A single p passes through unchanged, since m = 1 gives q = p * 1 / 1.
    QTest::newRow("single") << std::vector<double>{0.03} << std::vector<double>{0.03};
    // 0.01*4/1, 0.02*4/2, 0.03*4/3, 0.04*4/4 are all 0.04.
    QTest::newRow("equal after scaling") << std::vector<double>{0.04, 0.01, 0.03, 0.02}
                                         << std::vector<double>{0.04, 0.04, 0.04, 0.04};
    // The larger p's smaller scaled value carries down to the smaller p (step-up).
    QTest::newRow("step-up minimum") << std::vector<double>{0.01, 0.04, 0.045}
                                     << std::vector<double>{0.03, 0.045, 0.045};
    // With m = 2 the smaller p scales to 0.8 * 2 / 1 = 1.6, which is above one. The step-up
    // minimum then replaces it with the larger p's 0.9 * 2 / 2 = 0.9.
    QTest::newRow("capped at one") << std::vector<double>{0.9, 0.8} << std::vector<double>{0.9, 0.9};
    // After sorting, the two values of 0.02 scale to 0.06 and 0.03, and 0.5 stays 0.5. The step-up
    // minimum lowers 0.06 to 0.03, so the ties end with equal q.
    QTest::newRow("ties keep equal q") << std::vector<double>{0.02, 0.5, 0.02} << std::vector<double>{0.03, 0.5, 0.03};
    // An untestable feature is not one of the m tests.
    QTest::newRow("NaN not counted") << std::vector<double>{0.01, undefined, 0.04}
                                     << std::vector<double>{0.02, undefined, 0.04};
}

void TestGroupStatistics::benjaminiHochbergSteps()
{
    QFETCH(std::vector<double>, p);
    QFETCH(std::vector<double>, q);
    const std::vector<double> got = groupstats::benjaminiHochberg(p);
    QCOMPARE(got.size(), q.size());
    // close() passes when both values are NaN, so the NaN row checks that an untestable p stays
    // NaN at its own position.
    for (std::size_t i = 0; i < q.size(); ++i)
        QVERIFY2(close(got[i], q[i], 1e-14),
                 qPrintable(QString("q[%1] = %2 instead of %3").arg(i).arg(got[i]).arg(q[i])));
}

void TestGroupStatistics::nbsComponentsMatchReference_data()
{
    QTest::addColumn<QJsonObject>("referenceCase");
    const QJsonObject f = fixture("nbs.json");
    for (const auto& c : f["cases"].toArray()) {
        const QJsonObject o = c.toObject();
        // Row names such as "both > 2" come from the tail and threshold, so each fixture case
        // becomes its own row.
        const QByteArray name = (o["tail"].toString() + " > " + QString::number(o["threshold"].toDouble())).toUtf8();
        QTest::newRow(name.constData()) << o;
    }
}

void TestGroupStatistics::nbsComponentsMatchReference()
{
    QFETCH(QJsonObject, referenceCase);
    // The fixture is read again for the shared data; the row carries only the tail, the threshold
    // and the expected components.
    const QJsonObject f = fixture("nbs.json");
    const int nodes = f["nodes"].toInt();
    const QJsonArray rows = f["values"].toArray();
    Eigen::MatrixXd values(rows.size(), edgeCount(nodes));
    for (int s = 0; s < rows.size(); ++s)
        values.row(s) = vector(rows[s].toArray()).transpose();

    NbsSettings settings;
    settings.threshold = referenceCase["threshold"].toDouble();
    const QString tail = referenceCase["tail"].toString();
    settings.tail = tail == "both" ? Tail::Both : tail == "left" ? Tail::Left : Tail::Right;
    // p-values are not checked here, so a modest permutation count is enough.
    settings.permutations = 200;
    settings.seed = 7;
    const NbsResult r =
        networkBasedStatistic(values, nodes, ints(f["groupA"].toArray()), ints(f["groupB"].toArray()), settings);
    const QString d = firstDifference(r.t, vector(f["t"].toArray()), 1e-9);
    QVERIFY2(d.isEmpty(), qPrintable("t, " + d));

    const QJsonArray want = referenceCase["components"].toArray();
    QCOMPARE(static_cast<int>(r.components.size()), want.size());
    // Each expected component is a list of edge indices. The edges, the size and the reverse map
    // componentOfEdge must agree, and the components must come in the fixture's order.
    for (int c = 0; c < want.size(); ++c) {
        QCOMPARE(r.components[static_cast<std::size_t>(c)].edges, ints(want[c].toArray()));
        QCOMPARE(r.components[static_cast<std::size_t>(c)].size, want[c].toArray().size());
        for (int e : r.components[static_cast<std::size_t>(c)].edges)
            QCOMPARE(r.componentOfEdge[static_cast<std::size_t>(e)], c);
    }
    // An edge outside every component carries a negative index, so counting the non-negative
    // entries checks that no edge belongs to a component the fixture lacks.
    const int member = static_cast<int>(
        std::count_if(r.componentOfEdge.begin(), r.componentOfEdge.end(), [](int c) { return c >= 0; }));
    int total = 0;
    for (const auto& c : want)
        total += c.toArray().size();
    QCOMPARE(member, total);
}

void TestGroupStatistics::nbsFindsPlantedComponent()
{
    const QJsonObject f = fixture("nbs.json");
    const int nodes = f["nodes"].toInt();
    const QJsonArray rows = f["values"].toArray();
    Eigen::MatrixXd values(rows.size(), edgeCount(nodes));
    for (int s = 0; s < rows.size(); ++s)
        values.row(s) = vector(rows[s].toArray()).transpose();
    // Uses the default threshold and tail. With 1000 permutations the smallest possible p is 1 /
    // 1001, so p can fall below 0.01.
    NbsSettings settings;
    settings.permutations = 1000;
    settings.seed = 11;
    settings.threads = 2;
    const NbsResult r =
        networkBasedStatistic(values, nodes, ints(f["groupA"].toArray()), ints(f["groupB"].toArray()), settings);
    QVERIFY(!r.components.empty());
    // The first component is taken as the planted one; binary_search below needs its nodes in
    // ascending order.
    const NbsComponent& planted = r.components.front();
    QVERIFY2(planted.p < 0.01, qPrintable(QString("planted component p = %1").arg(planted.p)));
    // Its nodes are the planted clique 0-3 with region 4 (and at most a stray noise edge).
    for (int node : {0, 1, 2, 3, 4})
        QVERIFY(std::binary_search(planted.nodes.begin(), planted.nodes.end(), node));
    // p is (1 + exceedances) / (permutations + 1); for example, 3 exceedances in 1000 permutations
    // give 4 / 1001.
    QCOMPARE(planted.p, (1.0 + planted.exceedances) / 1001.0);
    // Single edges are what chance gives: not significant.
    for (std::size_t c = 1; c < r.components.size(); ++c)
        QVERIFY2(r.components[c].p > 0.05, qPrintable(QString("component %1 p = %2").arg(c).arg(r.components[c].p)));
}

void TestGroupStatistics::nbsNullMatchesDirectComputation_data()
{
    QTest::addColumn<int>("tail");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("sizeA");
    // Columns: the tail, the threshold, an offset added to every value, and group A's size out of
    // 17 subjects.
    QTest::newRow("both tails") << int(Tail::Both) << 2.0 << 0.0 << 7;
    QTest::newRow("right tail") << int(Tail::Right) << 1.5 << 0.0 << 7;
    QTest::newRow("left tail") << int(Tail::Left) << 1.5 << 0.0 << 7;
    // With the right tail, a threshold of -0.5 lets edges with mildly negative t pass as well.
    QTest::newRow("negative threshold") << int(Tail::Right) << -0.5 << 0.0 << 7;
    // With 10 subjects in A and 7 in B, the smaller group B is the one drawn, which exercises the
    // swap below.
    QTest::newRow("larger group drawn") << int(Tail::Both) << 2.0 << 0.0 << 10;
    // Values far from zero with a tiny spread: one-pass sums would cancel.
    QTest::newRow("large offset") << int(Tail::Both) << 2.0 << 1e6 << 7;
}

void TestGroupStatistics::nbsNullMatchesDirectComputation()
{
    QFETCH(int, tail);
    QFETCH(double, threshold);
    QFETCH(double, offset);
    QFETCH(int, sizeA);
    // The permutation kernel takes shortcuts (one group's sums, a screen without square roots);
    // every permutation's largest component must still be what a fresh t test gives.
    std::mt19937_64 rng(8);
    const int nodes = 9;
    const int n = 17;
    // Eighteen rows are simulated, with rows 0 to 8 shifted by 1.5 on the first six edges, then
    // cut to the top 17, so rows 9 to 16 are the first eight of B.
    Eigen::MatrixXd values = simulated(rng, 9, edgeCount(nodes), 6, 1.5).topRows(n);
    // With an offset, the data is shrunk by 1e-3 and moved to about 1e6, so the spread is tiny
    // next to the magnitude; without one, the values stay as drawn.
    values = (values.array() * (offset > 0 ? 1e-3 : 1.0) + offset).matrix();
    values.col(10).setConstant(offset + 0.25); // no variance at all
    values(3, 20) = undefined;                 // untestable edge
    const std::vector<int> a = range(0, sizeA);
    const std::vector<int> b = range(sizeA, n);
    NbsSettings settings;
    settings.tail = static_cast<Tail>(tail);
    settings.threshold = threshold;
    settings.permutations = 60;
    settings.seed = 21;
    const NbsResult r = networkBasedStatistic(values, nodes, a, b, settings);

    // A permutation draws the smaller group's size into the front of the order. When A is the
    // larger group, the drawn subset takes B's place: sizeA 10 gives drawn 7, and the first 7 are
    // swapped into pb.
    const bool drawA = a.size() <= b.size();
    const int drawn = static_cast<int>(std::min(a.size(), b.size()));
    for (int k = 0; k < settings.permutations; ++k) {
        std::vector<int> order = range(0, n); // positions in a then b, which are rows 0..n-1 here
        // Rebuilds permutation k from the same seed, purpose and index the kernel is expected to
        // use, so the direct t test sees the same relabelling.
        PermutationStream stream(settings.seed, nbsPurpose, static_cast<std::uint64_t>(k));
        stream.chooseFront(order, drawn);
        std::vector<int> pa(order.begin(), order.begin() + drawn);
        std::vector<int> pb(order.begin() + drawn, order.end());
        if (!drawA)
            std::swap(pa, pb);
        const int want = largestComponent(twoSampleT(values, pa, pb).t, nodes, threshold, settings.tail);
        QVERIFY2(r.nullMaxSize[static_cast<std::size_t>(k)] == want,
                 qPrintable(QString("permutation %1: largest component %2, direct computation %3")
                                .arg(k)
                                .arg(r.nullMaxSize[static_cast<std::size_t>(k)])
                                .arg(want)));
    }
    // Guards against a pass that proves nothing because every null size is 0.
    QVERIFY2(*std::max_element(r.nullMaxSize.begin(), r.nullMaxSize.end()) > 0, "no suprathreshold edge at all");
}

void TestGroupStatistics::permutationsIndependentOfThreads()
{
    std::mt19937_64 rng(3);
    const int nodes = 10;
    const Eigen::MatrixXd values = simulated(rng, 9, edgeCount(nodes), 12, 1.2);
    const std::vector<int> a = range(0, 9);
    const std::vector<int> b = range(9, 18);
    NbsSettings settings;
    settings.threshold = 2.0;
    // 301 is not a multiple of 2, 3 or 8, so the threads get unequal shares. The null sizes must
    // still match the one-thread run entry by entry, whatever the split.
    settings.permutations = 301;
    settings.seed = 99;
    settings.threads = 1;
    const NbsResult one = networkBasedStatistic(values, nodes, a, b, settings);
    for (int threads : {2, 3, 8}) {
        settings.threads = threads;
        const NbsResult many = networkBasedStatistic(values, nodes, a, b, settings);
        QVERIFY2(one.nullMaxSize == many.nullMaxSize,
                 qPrintable(QString("NBS null differs with %1 threads").arg(threads)));
        QCOMPARE(many.components.front().p, one.components.front().p);
    }
    // Guards against a stream that ignores its seed.
    settings.seed = 100;
    QVERIFY2(networkBasedStatistic(values, nodes, a, b, settings).nullMaxSize != one.nullMaxSize,
             "another seed must draw other permutations");

    const QJsonObject f = fixture("permanova.json");
    const Eigen::MatrixXd d = square(f["distances"].toArray());
    const std::vector<int> groups = ints(f["groups"].toArray());
    // 999 permutations with seed 5, run on one and on two threads; the exceedances and p must
    // match exactly.
    const PermanovaResult p1 = permanova(d, groups, 999, 5, 1);
    const PermanovaResult p2 = permanova(d, groups, 999, 5, 2);
    QCOMPARE(p2.exceedances, p1.exceedances);
    QCOMPARE(p2.p, p1.p);
}

void TestGroupStatistics::permanovaMatchesReference()
{
    const QJsonObject f = fixture("permanova.json");
    const Eigen::MatrixXd d = square(f["distances"].toArray());
    // 5000 permutations, seed 2026, two threads. The deterministic F is compared tightly, and the
    // permutation p only statistically.
    const PermanovaResult r = permanova(d, ints(f["groups"].toArray()), 5000, 2026, 2);
    QVERIFY2(close(r.pseudoF, f["F"].toDouble(), 1e-10),
             qPrintable(QString("F = %1 instead of %2").arg(r.pseudoF, 0, 'g', 17).arg(f["F"].toDouble(), 0, 'g', 17)));
    QCOMPARE(r.permutations, 5000);
    QCOMPARE(r.p, (1.0 + r.exceedances) / 5001.0);
    // Both p-values estimate the same probability: within four standard errors of their difference.
    const double want = f["p"].toDouble();
    // This is the standard error of the difference between two independent permutation estimates
    // of want. For example, want = 0.01 with 5000 reference permutations gives sqrt(0.0099 *
    // 0.0004), about 0.002, so |p - want| must stay below about 0.008.
    const double se = std::sqrt(want * (1 - want) * (1.0 / 5000 + 1.0 / f["permutations"].toDouble()));
    QVERIFY2(std::fabs(r.p - want) < 4 * se, qPrintable(QString("p = %1, numpy's %2").arg(r.p).arg(want)));
}

void TestGroupStatistics::permanovaCountsTiesAsReached()
{
    // Every distance equal: every relabelling has the observed F, up to the order of the sums.
    const Eigen::MatrixXd d = (Eigen::MatrixXd::Constant(7, 7, 0.3) - 0.3 * Eigen::MatrixXd::Identity(7, 7));
    // All 200 permutations tie with the observed F, so ties must count as exceedances: 200 of them
    // give p = (1 + 200) / 201 = 1.
    const PermanovaResult r = permanova(d, {0, 0, 0, 1, 1, 1, 1}, 200, 1, 1);
    QVERIFY(std::isfinite(r.pseudoF));
    QCOMPARE(r.exceedances, 200);
    QCOMPARE(r.p, 1.0);
    // Undefined F (no distance at all) is reported as undefined, not as evidence.
    const PermanovaResult zero = permanova(Eigen::MatrixXd::Zero(4, 4), {0, 0, 1, 1}, 10, 1, 1);
    QVERIFY(std::isnan(zero.pseudoF) && std::isnan(zero.p));
    Eigen::MatrixXd withNan = d;
    withNan(0, 1) = withNan(1, 0) = undefined;
    QVERIFY(std::isnan(permanova(withNan, {0, 0, 0, 1, 1, 1, 1}, 10, 1, 1).p));
}

void TestGroupStatistics::permanovaRefusesBadDesigns_data()
{
    QTest::addColumn<std::vector<int>>("groups");
    QTest::newRow("one group") << std::vector<int>{0, 0, 0, 0};
    // The labels 0 and 2 leave group 1 empty, and such a gap in the labels is refused.
    QTest::newRow("empty group") << std::vector<int>{0, 0, 2, 2};
    // Four subjects in four groups leave no residual degrees of freedom.
    QTest::newRow("as many groups as subjects") << std::vector<int>{0, 1, 2, 3};
    QTest::newRow("negative group") << std::vector<int>{0, 0, -1, 1};
    QTest::newRow("grouping shorter than the matrix") << std::vector<int>{0, 1, 1};
}

void TestGroupStatistics::permanovaRefusesBadDesigns()
{
    QFETCH(std::vector<int>, groups);
    // The distance matrix is valid for four subjects, so only the grouping can be at fault.
    const Eigen::MatrixXd d = Eigen::MatrixXd::Ones(4, 4) - Eigen::MatrixXd::Identity(4, 4);
    QVERIFY_EXCEPTION_THROWN(permanova(d, groups, 10, 0, 1), std::invalid_argument);
}

void TestGroupStatistics::noEffectGivesUniformP()
{
    // One generator feeds all three parts in turn, so each part's data depends on what the parts
    // before it drew.
    std::mt19937_64 rng(20261213);
    // Edge-wise t: 2000 null edges.
    {
        // 16 subjects with no shift: the 2000 p-values should be uniform, and a KS distance below
        // 0.04 allows for sampling noise at that count.
        const Eigen::MatrixXd v = simulated(rng, 8, 2000, 0, 0.0);
        const TwoSampleResult r = twoSampleT(v, range(0, 8), range(8, 16));
        const double d = uniformDistance(std::vector<double>(r.p.data(), r.p.data() + r.p.size()));
        QVERIFY2(d < 0.04, qPrintable(QString("edge p-values: KS distance %1 from uniform").arg(d)));
    }
    // PERMANOVA: 150 null data sets of 16 points in two groups.
    {
        std::vector<double> p;
        std::normal_distribution<double> normal;
        for (int sim = 0; sim < 150; ++sim) {
            Eigen::MatrixXd x(16, 3);
            for (Eigen::Index i = 0; i < x.size(); ++i)
                x.data()[i] = normal(rng);
            // Euclidean distances between 16 points in three dimensions, split 8 and 8.
            Eigen::MatrixXd d(16, 16);
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j)
                    d(i, j) = (x.row(i) - x.row(j)).norm();
            std::vector<int> groups(16, 0);
            std::fill(groups.begin() + 8, groups.end(), 1);
            p.push_back(permanova(d, groups, 199, static_cast<std::uint64_t>(sim), 1).p);
        }
        const double d = uniformDistance(p);
        // 150 p-values allow a larger distance than 2000 do; with 199 permutations the p-values
        // also lie on multiples of 1/200.
        QVERIFY2(d < 0.14, qPrintable(QString("PERMANOVA p-values: KS distance %1 from uniform").arg(d)));
    }
    // NBS: the family-wise p of the largest null component is not small more often than it should be.
    {
        int small = 0;
        const int sims = 100;
        for (int sim = 0; sim < sims; ++sim) {
            const Eigen::MatrixXd v = simulated(rng, 8, edgeCount(8), 0, 0.0);
            NbsSettings s;
            s.threshold = 2.0;
            s.permutations = 99;
            s.seed = static_cast<std::uint64_t>(sim);
            const NbsResult r = networkBasedStatistic(v, 8, range(0, 8), range(8, 16), s);
            // A valid family-wise test gives p <= 0.1 in about 10 of 100 null sets, and the bound
            // of 18 leaves room for chance. A set with no component counts as not small.
            if (!r.components.empty() && r.components.front().p <= 0.1)
                ++small;
        }
        QVERIFY2(small <= 18,
                 qPrintable(QString("%1 of %2 null data sets with family-wise p <= 0.1").arg(small).arg(sims)));
    }
}

void TestGroupStatistics::plantedEffectsGiveSmallP()
{
    std::mt19937_64 rng(5);
    std::normal_distribution<double> normal;
    Eigen::MatrixXd x(24, 3);
    for (Eigen::Index i = 0; i < x.size(); ++i)
        x.data()[i] = normal(rng);
    // Group 0, the first 12 rows, is shifted by two on the first coordinate only.
    x.topRows(12).col(0).array() += 2.0;
    Eigen::MatrixXd d(24, 24);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            d(i, j) = (x.row(i) - x.row(j)).norm();
    std::vector<int> groups(24, 1);
    std::fill(groups.begin(), groups.begin() + 12, 0);
    const PermanovaResult r = permanova(d, groups, 999, 3, 2);
    // With 999 permutations p = (1 + e) / 1000, so p < 0.01 means at most 8 exceedances.
    QVERIFY2(r.p < 0.01, qPrintable(QString("PERMANOVA p = %1 for a shift of two standard deviations").arg(r.p)));

    // The same generator continues: 12 subjects per group, 20 edges, the first 5 shifted by 2.0.
    // Only those five edges are checked.
    const Eigen::MatrixXd v = simulated(rng, 12, 20, 5, 2.0);
    const TwoSampleResult t = twoSampleT(v, range(0, 12), range(12, 24));
    for (int e = 0; e < 5; ++e)
        QVERIFY2(t.p(e) < 0.01, qPrintable(QString("edge %1 p = %2").arg(e).arg(t.p(e))));
}

void TestGroupStatistics::permutationStreamIsUniform()
{
    // Choosing 2 of 5 (10 subsets) and ordering 3 (6 orders): chi-square against equal counts.
    std::map<std::pair<int, int>, int> subsets;
    std::map<std::vector<int>, int> orders;
    const int draws = 30000;
    for (int k = 0; k < draws; ++k) {
        // Each draw k gets a new stream from seed 17, purpose 1 and index k, and uses it twice:
        // first to choose, then to shuffle.
        PermutationStream stream(17, 1, static_cast<std::uint64_t>(k));
        std::vector<int> v{0, 1, 2, 3, 4};
        stream.chooseFront(v, 2);
        // The chosen pair is keyed as an unordered pair, giving 5 choose 2 = 10 keys; the order of
        // the two chosen values is not tested.
        ++subsets[{std::min(v[0], v[1]), std::max(v[0], v[1])}];
        std::vector<int> w{0, 1, 2};
        stream.shuffle(w);
        ++orders[w];
    }
    // Every subset and every order must occur at least once.
    QCOMPARE(subsets.size(), std::size_t(10));
    QCOMPARE(orders.size(), std::size_t(6));
    auto chi2 = [&](const auto& counts) {
        // Expected counts are 30000 / 10 = 3000 per subset and 30000 / 6 = 5000 per order.
        const double expected = static_cast<double>(draws) / counts.size();
        double c = 0.0;
        for (const auto& [key, n] : counts)
            c += (n - expected) * (n - expected) / expected;
        return c;
    };
    // 99.9 % quantiles: 27.9 (9 degrees of freedom), 20.5 (5).
    QVERIFY2(chi2(subsets) < 27.9, qPrintable(QString("subsets chi2 %1").arg(chi2(subsets))));
    QVERIFY2(chi2(orders) < 20.5, qPrintable(QString("orders chi2 %1").arg(chi2(orders))));
}

void TestGroupStatistics::tangentSpaceMatchesReference_data()
{
    QTest::addColumn<QJsonObject>("referenceCase");
    // One row per named case in tangent.json.
    for (const auto& c : fixture("tangent.json")["cases"].toArray())
        QTest::newRow(c.toObject()["name"].toString().toUtf8().constData()) << c.toObject();
}

void TestGroupStatistics::tangentSpaceMatchesReference()
{
    QFETCH(QJsonObject, referenceCase);
    std::vector<Eigen::MatrixXd> covariances;
    for (const auto& c : referenceCase["covariances"].toArray())
        covariances.push_back(square(c.toArray()));
    // tangentSpace iterates towards a reference matrix; converged, residual and iterations
    // describe that iteration and are printed on failure.
    const TangentSpace r = tangentSpace(covariances);
    QVERIFY2(r.converged, qPrintable(QString("residual %1 after %2 updates").arg(r.residual).arg(r.iterations)));
    QVERIFY2(r.residual < 1e-7, qPrintable(QString("mean tangent norm %1").arg(r.residual)));
    // Stopping at a mean logarithm of norm 1e-7 leaves errors of that order relative to the whole matrix.
    const Eigen::MatrixXd reference = square(referenceCase["reference"].toArray());
    QString d = firstDifference(flat(r.reference), flat(reference), 1e-6, 1e-6 * reference.cwiseAbs().maxCoeff());
    QVERIFY2(d.isEmpty(), qPrintable("reference, " + d));
    const QJsonArray tangents = referenceCase["tangents"].toArray();
    QCOMPARE(r.tangents.size(), std::size_t(tangents.size()));
    // Sized for the fixture's 4 x 4 matrices.
    Eigen::MatrixXd mean = Eigen::MatrixXd::Zero(4, 4);
    for (std::size_t s = 0; s < r.tangents.size(); ++s) {
        d = firstDifference(flat(r.tangents[s]), flat(square(tangents[static_cast<int>(s)].toArray())), 1e-6, 1e-7);
        QVERIFY2(d.isEmpty(), qPrintable(QString("tangent %1, ").arg(s) + d));
        // Symmetry is checked exactly with ==, not within a tolerance.
        QVERIFY2(r.tangents[s] == r.tangents[s].transpose(), qPrintable(QString("tangent %1 asymmetric").arg(s)));
        mean += r.tangents[s];
    }
    // The tangents must average to about zero at the reference, which is tested through the norm
    // of their mean.
    QVERIFY((mean / static_cast<double>(r.tangents.size())).norm() < 1e-7);
    // Identical subjects: the reference is that matrix and every tangent zero.
    const TangentSpace same = tangentSpace({covariances[0], covariances[0]});
    QVERIFY((same.reference - covariances[0]).norm() < 1e-10 * covariances[0].norm());
    QVERIFY(same.tangents[1].norm() < 1e-10);
}

void TestGroupStatistics::tangentSpaceRefusesIndefinite()
{
    const Eigen::MatrixXd good = Eigen::MatrixXd::Identity(3, 3);
    Eigen::MatrixXd indefinite = good;
    indefinite(2, 2) = -0.5;
    Eigen::MatrixXd singular = good;
    singular(1, 1) = 0.0;
    Eigen::MatrixXd withNan = good;
    withNan(0, 2) = undefined;
    // Each unusable matrix is passed third, at index 2, and the message must name it as
    // "covariance 2". The 2 x 2 identity fails by its size next to two 3 x 3 matrices.
    for (const Eigen::MatrixXd& bad :
         {indefinite, singular, withNan, Eigen::MatrixXd(Eigen::MatrixXd::Identity(2, 2))}) {
        try {
            tangentSpace({good, good, bad});
            QFAIL("an unusable covariance was accepted");
        } catch (const std::invalid_argument& e) {
            QVERIFY2(QString(e.what()).contains("covariance 2"), e.what());
        }
    }
    // smallestEigenvalue reports a negative value for the indefinite matrix and NaN when an entry
    // is NaN.
    QVERIFY(smallestEigenvalue(indefinite) < 0);
    QVERIFY(std::isnan(smallestEigenvalue(withNan)));
}

void TestGroupStatistics::spectralDistancesMatchReference()
{
    const QJsonObject f = fixture("spectral.json");
    std::vector<Eigen::MatrixXd> matrices;
    for (const auto& m : f["matrices"].toArray())
        matrices.push_back(square(m.toArray()));
    const Eigen::MatrixXd d = spectralDistances(matrices);
    const QString diff = firstDifference(flat(d), flat(square(f["distances"].toArray())), 1e-10, 1e-12);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The diagonal must be exactly zero and the matrix exactly symmetric, with no tolerance.
    QVERIFY(d.diagonal().isZero(0.0));
    QVERIFY(d == d.transpose());

    // A NaN in matrix 1 makes its distances NaN (checked against matrices 0 and 3), while pairs
    // without matrix 1 keep their exact earlier values.
    matrices[1](2, 3) = undefined;
    const Eigen::MatrixXd withNan = spectralDistances(matrices);
    QVERIFY(std::isnan(withNan(1, 0)) && std::isnan(withNan(1, 3)));
    QCOMPARE(withNan(0, 2), d(0, 2));
    // Matrices of different sizes are refused with invalid_argument.
    QVERIFY_EXCEPTION_THROWN(spectralDistances({Eigen::MatrixXd::Zero(3, 3), Eigen::MatrixXd::Zero(4, 4)}),
                             std::invalid_argument);
}

QTEST_GUILESS_MAIN(TestGroupStatistics)
#include "tst_groupstatistics.moc"
