/*
 * Exercises the Subject record: its defaults and text form, the name/VTC/VOI validity rule,
 * time-series indexing, per-region averaging, selected region names, deep copying, protocol onset
 * maps, the shared AllSubjects profile, and host calls made without a plug-in. Each slot builds
 * its own Subject, except the profile test, which touches one shared instance. The `_data` slots
 * fill QtTest tables that the matching slot reads row by row with QFETCH. The region helper gives
 * every matrix cell a distinct value, so equality checks catch shared or swapped storage.
 */
#include "model/subject.h"

#include <QObject>
#include <QtTest>

#include <memory>

namespace {

// Builds a voxels × volumes matrix with cell (r, t) = base + 10r + t. For example, region(2, 3, 0)
// has rows (0, 1, 2) and (10, 11, 12), so no two cells of one region are equal.
Matrix region(int voxels, int volumes, float base)
{
    Matrix m(voxels, volumes);
    for (int r = 0; r < voxels; ++r)
        for (int t = 0; t < volumes; ++t)
            m(r, t) = base + float(r * 10 + t);
    return m;
}

} // namespace

class TestSubject : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void valid_data();
    void valid();
    void tsIndexing_data();
    void tsIndexing();
    void avgVois_data();
    void avgVois();
    void selectedNamesAndCounts();
    void copyIsDeep();
    void addConditionOnsets();
    void allSubjectsProfile();
    void hostCallsWithoutPluginFail();
};

void TestSubject::defaults()
{
    // A default-constructed Subject has no plug-in, so every check here reads in-memory state
    // only.
    const Subject s;
    QCOMPARE(s.plugin(), nullptr);
    const ConnectivityConfiguration c = s.connectivityConfiguration();
    QCOMPARE(c.mode, 1);
    QCOMPARE(c.voxelToVoxelVoi, -1);
    QVERIFY(c.selectedVois.empty());
    QCOMPARE(s.connectivityType(), Correlation);
    // These checks pin the numeric values of enumerators, so reordering any of these enums fails
    // this test.
    QCOMPARE(int(ConnectivityType::PartialCorrelation), 2);
    QCOMPARE(s.matrixValues(), Absolute);
    QCOMPARE(int(MatrixValues::Negative), 2);
    QCOMPARE(int(Subject::Protocol::Condition::Event), 1);
    QVERIFY(s.computeMst());
    QCOMPARE(s.vmrDocumentID(), -1);
    QVERIFY(s.isMuttable());
    QVERIFY(!s.hasProtoFile() && !s.hasLinkedProtoFile() && !s.useProto() && !s.hasComputedConnectivity());
    QVERIFY(!s.isLoaded());
    QVERIFY(s.ts().empty() && s.emptyVois().empty() && s.voisNames(true).isEmpty());
    // Every byte of the VTC header starts at zero.
    for (int i = 0; i < Subject::VtcHeaderSize; ++i)
        QCOMPARE(s.vtcHeader()[i], 0);
    // Each label is right-aligned to six characters on its own line. Num TS counts matrices, not
    // voxels: the named subject below holds two matrices with three rows in all and reports 2.
    QCOMPARE(s.toString(), QString("  Name: \n   VTC: \n   VOI: \nLoaded: No\nNum TS: 0\n"));

    Subject named;
    named.setName("P01");
    named.setVTC("/d/run1.vtc");
    named.setVOI("/d/rois.voi");
    named.setLoaded(true);
    named.setTimeSeries({region(2, 3, 0), region(1, 3, 0)});
    QCOMPARE(named.toString(),
             QString("  Name: P01\n   VTC: /d/run1.vtc\n   VOI: /d/rois.voi\nLoaded: Yes\nNum TS: 2\n"));

    Subject withPrt;
    // A PRT path alone makes hasProtoFile true. Linking needs checkAndLinkProto, which fails
    // without a plug-in, as hostCallsWithoutPluginFail shows.
    withPrt.setPRT("task.prt");
    QVERIFY(withPrt.hasProtoFile());
    QVERIFY(!withPrt.hasLinkedProtoFile());
}

void TestSubject::valid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("vtc");
    QTest::addColumn<QString>("voi");
    QTest::addColumn<bool>("valid");
    // valid() holds only when name, VTC and VOI are all non-empty; each later row clears exactly
    // one of them.
    QTest::newRow("all three") << "S"
                               << "a.vtc"
                               << "a.voi" << true;
    QTest::newRow("no VOI") << "S"
                            << "a.vtc"
                            << "" << false;
    QTest::newRow("no VTC") << "S"
                            << ""
                            << "a.voi" << false;
    QTest::newRow("no name") << ""
                             << "a.vtc"
                             << "a.voi" << false;
}

void TestSubject::valid()
{
    QFETCH(QString, name);
    QFETCH(QString, vtc);
    QFETCH(QString, voi);
    QFETCH(bool, valid);
    Subject s;
    s.setName(name);
    s.setVTC(vtc);
    s.setVOI(voi);
    QCOMPARE(s.valid(), valid);
}

void TestSubject::tsIndexing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("rows");
    // The three regions have 2, 3 and 4 rows and 5 columns each. An index past either end yields a
    // 0×0 matrix instead of failing.
    QTest::newRow("first") << 0 << 2;
    QTest::newRow("last") << 2 << 4;
    QTest::newRow("one past the end") << 3 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestSubject::tsIndexing()
{
    QFETCH(int, index);
    QFETCH(int, rows);
    Subject s;
    s.setTimeSeries({region(2, 5, 0), region(3, 5, 0), region(4, 5, 0)});
    const Matrix m = s.ts(index);
    QCOMPARE(m.rows(), Eigen::Index(rows));
    QCOMPARE(m.cols(), Eigen::Index(rows ? 5 : 0));
}

void TestSubject::avgVois_data()
{
    QTest::addColumn<std::vector<int>>("indices");
    // Expected rows, row-major, from the hand-built regions below.
    QTest::addColumn<QVector<float>>("expected");
    // region 0: rows (1,2,3) (3,4,5) -> mean (2,3,4); region 1: (10,20,30);
    // region 2: rows (0,0,1) (0,1,1) (1,1,1) -> (1/3, 2/3, 1)
    QTest::newRow("no indices") << std::vector<int>{} << QVector<float>{};
    // Output row k is the mean of region indices[k], in the order given, so {2, 0} puts region 2's
    // mean first.
    QTest::newRow("selection order kept")
        << std::vector<int>{2, 0} << QVector<float>{1.f / 3.f, 2.f / 3.f, 1.f, 2.f, 3.f, 4.f};
    QTest::newRow("single-voxel region") << std::vector<int>{1} << QVector<float>{10.f, 20.f, 30.f};
    // A repeated index yields a repeated row.
    QTest::newRow("same region twice") << std::vector<int>{0, 0} << QVector<float>{2, 3, 4, 2, 3, 4};
}

void TestSubject::avgVois()
{
    QFETCH(std::vector<int>, indices);
    QFETCH(QVector<float>, expected);
    Matrix r0(2, 3), r1(1, 3), r2(3, 3);
    r0 << 1, 2, 3, 3, 4, 5;
    r1 << 10, 20, 30;
    r2 << 0, 0, 1, 0, 1, 1, 1, 1, 1;
    Subject s;
    s.setTimeSeries({r0, r1, r2});
    const Matrix avg = s.avg_vois(indices);
    // One row per index and one column per volume. With no indices the result is 0×3, so the
    // comparison loop is skipped.
    QCOMPARE(avg.rows(), Eigen::Index(indices.size()));
    QCOMPARE(avg.cols(), Eigen::Index(3));
    for (int k = 0; k < avg.rows(); ++k)
        for (int t = 0; t < 3; ++t)
            QCOMPARE(avg(k, t), expected[k * 3 + t]);
}

void TestSubject::selectedNamesAndCounts()
{
    Subject s;
    s.setVOIsNames({"V1", "M1", "PFC (empty)"});
    // With no selection, voisNames(false) returns every name. Once a selection exists, it returns
    // the selected names in selection order.
    QCOMPARE(s.voisNames(false), QStringList({"V1", "M1", "PFC (empty)"})); // nothing selected
    ConnectivityConfiguration c;
    c.selectedVois = {2, 0};
    s.setConnectivityConfiguration(c);
    QCOMPARE(s.voisNames(false), QStringList({"PFC (empty)", "V1"}));
    QCOMPARE(s.voisNames(true), QStringList({"V1", "M1", "PFC (empty)"}));
    // numberOfVois(false) counts the selected regions only.
    QCOMPARE(s.numberOfVois(false), 2);
}

void TestSubject::copyIsDeep()
{
    auto original = std::make_unique<Subject>();
    original->setName("A");
    original->setTimeSeries({region(3, 4, 1.f)});
    original->addEmptyVoi(1);
    for (int i = 0; i < Subject::VtcHeaderSize; ++i)
        original->vtcHeader()[i] = static_cast<unsigned char>(i * 7);
    original->prtHeader()[Subject::PrtHeaderSize - 1] = 0xAB;
    Subject::Protocol protocol;
    Subject::Protocol::Condition cond;
    cond.name = "Rest";
    cond.intervals = {{1, 10}};
    protocol.addCondition(cond);
    original->setProtocol(protocol);

    Subject copy(*original);
    for (int i = 0; i < Subject::VtcHeaderSize; ++i)
        QCOMPARE(copy.vtcHeader()[i], static_cast<unsigned char>(i * 7));
    QCOMPARE(copy.prtHeader()[Subject::PrtHeaderSize - 1], 0xAB);
    // Different addresses show that each object owns its own header buffer.
    QVERIFY(copy.vtcHeader() != original->vtcHeader());
    QVERIFY(copy.ts(0) == original->ts(0));
    QCOMPARE(copy.emptyVois(), std::vector<int>{1});
    QCOMPARE(copy.protocol().conditions.value(0).name, QString("Rest"));

    // Changing or destroying the original leaves the copy intact.
    original->setTimeSeries({region(1, 1, 0.f)});
    original->vtcHeader()[5] = 0;
    // The copy is read after this reset, so any storage it shared with the original would be freed
    // memory here.
    original.reset();
    QCOMPARE(copy.ts(0), region(3, 4, 1.f));
    QCOMPARE(copy.vtcHeader()[5], static_cast<unsigned char>(35));

    Subject assigned;
    // Copy assignment is checked apart from the copy constructor.
    assigned = copy;
    QCOMPARE(assigned.name(), QString("A"));
    QCOMPARE(assigned.ts(0), copy.ts(0));
}

void TestSubject::addConditionOnsets()
{
    using Condition = Subject::Protocol::Condition;
    Subject::Protocol p;
    Condition a;
    a.name = "A";
    a.index = 0;
    // Intervals are (start, end) pairs, and the onset maps are keyed by start only.
    a.intervals = {{10, 19}, {40, 49}};
    a.numberOfIntervals = 2;
    Condition b;
    b.name = "B";
    b.index = 1;
    b.type = Condition::Event;
    b.intervals = {{10, 10}, {30, 30}};
    b.numberOfIntervals = 2;
    Condition none;
    none.name = "None";
    none.index = 2;
    p.addCondition(a);
    p.addCondition(b);
    // The condition named None has no intervals, so it is stored but adds no onsets.
    p.addCondition(none);

    QCOMPARE(p.conditions.size(), 3);
    QVERIFY(p.conditions.value(2).intervals.empty());
    // Starts 10 and 40 from A plus 10 and 30 from B give the sorted unique keys 10, 30, 40.
    QCOMPARE(p.conditionOfOnset.keys(), QList<int>({10, 30, 40}));
    // The shared start 10 names the condition added last.
    QCOMPARE(p.conditionOfOnset.value(10), 1);
    QCOMPARE(p.nameOfOnset.value(10), QString("B"));
    QCOMPARE(p.typeOfOnset.value(10), Condition::Event);
    QCOMPARE(p.conditionOfOnset.value(40), 0);
    QCOMPARE(p.typeOfOnset.value(40), Condition::Block);

    // Re-adding under an existing index replaces the stored condition.
    a.name = "A2";
    // Re-adding A also makes it the last writer of onset 10, so that onset now names A2.
    p.addCondition(a);
    QCOMPARE(p.conditions.value(0).name, QString("A2"));
    QCOMPARE(p.nameOfOnset.value(10), QString("A2"));
}

void TestSubject::allSubjectsProfile()
{
    // AllSubjects returns the same instance on every call, so changes such as setMatrixValues stay
    // for later users in this process.
    Subject& profile = Subject::AllSubjects();
    QCOMPARE(&profile, &Subject::AllSubjects());
    QCOMPARE(profile.plugin(), nullptr);
    QVERIFY(!profile.isLoaded());
    profile.setMatrixValues(Positive);
    QCOMPARE(Subject::AllSubjects().matrixValues(), Positive);
}

void TestSubject::hostCallsWithoutPluginFail()
{
    // A record without a plug-in (the profile, a test fixture) cannot reach the host.
    Subject s;
    s.setName("x");
    s.setVTC("a.vtc");
    s.setVOI("a.voi");
    // linkFiles fails even though valid() is true here, because no plug-in is set.
    QVERIFY(!s.linkFiles());
    QVERIFY(!s.isLoaded());
    QVERIFY(!s.checkAndLinkProto());
    QVERIFY(!s.hasLinkedProtoFile());
    // Without a plug-in no regions are read, so the full count is 0.
    QCOMPARE(s.numberOfVois(true), 0);
}

QTEST_GUILESS_MAIN(TestSubject)
#include "tst_subject.moc"
