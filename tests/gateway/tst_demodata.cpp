// The demo data set loaded through the simulated host: voxel values arrive exactly as the
// generator wrote them, and the correlation of the averaged regions recovers the known
// correlation of the noise-free region signals.

#include "demodata.h"
#include "tests/common/hostfixture.h"

#include "connectivity/stats.h"
#include "gateway/hostgateway.h"
#include "gateway/mvaccess.h"
#include "model/subject.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

using morvane::HostWorkspace;

namespace {

// Ground-truth CSV: a header "region,<names>", then one "<name>,<values>" row per region.
bool readTruth(const QString& path, QStringList* names, std::vector<std::vector<double>>* values)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The header's first cell labels the name column, so the region names are the cells after it.
    const QStringList header = QString::fromUtf8(file.readLine()).trimmed().split(',');
    *names = header.mid(1);
    while (!file.atEnd()) {
        const QStringList cells = QString::fromUtf8(file.readLine()).trimmed().split(',');
        std::vector<double> row;
        // Each row skips its leading name cell and keeps the values in header order.
        for (int i = 1; i < cells.size(); ++i)
            row.push_back(cells[i].toDouble());
        values->push_back(row);
    }
    // Succeeds only with one value row per named region.
    return int(values->size()) == names->size();
}

} // namespace

// Generates the demo data set once into a temporary folder. It then checks each subject's loading,
// the linked protocol and the command-line parser against what the generator reports.
class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subject_data();
    void subject();
    void linkedProtocol();
    void commandLine_data();
    void commandLine();

private:
    // Holds the generated files for the lifetime of the test object.
    QTemporaryDir m_dir;
    demodata::Result m_data;
    // One plug-in shared by all tests; each test resets the host workspace itself before opening
    // documents.
    HostGateway m_plugin;
};

void TestDemoData::initTestCase()
{
    QVERIFY(InitMVAccess());
    QVERIFY(m_dir.isValid());
    QString error;
    // Fills m_data with the paths, region names and region indices that the other tests compare
    // against.
    QVERIFY2(demodata::generate(m_dir.path(), &m_data, &error), qPrintable(error));
    QCOMPARE(int(m_data.subjects.size()), 3);
}

void TestDemoData::subject_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("subject1: float, native space, linked protocol") << 0;
    QTest::newRow("subject2: int16, mirrored space") << 1;
    QTest::newRow("subject3: float, mirrored space") << 2;
}

void TestDemoData::subject()
{
    QFETCH(int, index);
    const demodata::SubjectFiles& files = m_data.subjects[size_t(index)];
    HostWorkspace& host = HostWorkspace::instance();
    // Resetting first makes the opened VMR the only document, whatever the previous data row left
    // behind.
    host.reset();
    const int vmr = host.openVMR(m_data.vmr);
    QVERIFY(vmr >= 0);

    Subject s;
    s.setPlugin(&m_plugin);
    s.setName(QString("Subject %1").arg(index + 1));
    s.setVMRDocumentID(vmr);
    s.setVTC(files.vtc);
    s.setVOI(files.voi);
    // All 8 regions are counted, including the empty one, whose name gets " (empty)" appended.
    QCOMPARE(s.numberOfVois(true), 8);
    QCOMPARE(s.voisNames(true).value(m_data.emptyRegion), m_data.regionNames.value(m_data.emptyRegion) + " (empty)");
    QVERIFY(s.linkFiles());
    // After linking, only the empty region is reported empty, yet ts() still holds an entry for
    // each of the 8 regions.
    QCOMPARE(s.emptyVois(), std::vector<int>{m_data.emptyRegion});
    QCOMPARE(int(s.ts().size()), 8);
    // Exactly one log line names the region "Parietal edge".
    QCOMPARE(host.logEntries().filter("Plugin> Region \"Parietal edge\"").size(), 1);

    // Voxel by voxel against the files, read back with the host's readers.
    QString error;
    const auto vtc = morvane::readVtcFile(files.vtc, &error);
    const auto voi = morvane::readVoiFile(files.voi, &error);
    QVERIFY2(vtc && voi, qPrintable(error));
    QCOMPARE(vtc->dataType == 1, files.int16);
    QCOMPARE(voi->referenceSpace, files.referenceSpace);
    // Each region's rows follow the VOI's coordinate order but skip voxels outside the box, where
    // expectedOffset is negative. The row counter therefore advances only for kept voxels.
    for (int r = 0; r < 8; ++r) {
        const Matrix m = s.ts(r);
        const std::vector<int>& c = voi->regions[size_t(r)].coords;
        int row = 0;
        for (size_t k = 0; k + 2 < c.size(); k += 3) {
            const long long at = fixture::expectedOffset(*vtc, voi->referenceSpace, c[k], c[k + 1], c[k + 2]);
            if (at < 0)
                continue;
            QVERIFY(row < m.rows());
            // A voxel's volumes lie at consecutive positions at, at + 1, and so on, and are
            // compared exactly.
            for (int t = 0; t < vtc->volumes; ++t) {
                if (m(row, t) != fixture::sample(*vtc, at + t))
                    QFAIL(qPrintable(QString("region %1 row %2 volume %3").arg(r).arg(row).arg(t)));
            }
            ++row;
        }
        // An empty region is a single zero row over all volumes rather than a matrix without rows.
        if (r == m_data.emptyRegion)
            QCOMPARE(m, Matrix(Matrix::Zero(1, vtc->volumes)));
        else
            QCOMPARE(int(m.rows()), row);
        // The region placed partly outside must have lost at least one of its listed voxels.
        if (r == m_data.partlyOutsideRegion)
            QVERIFY(row < int(c.size() / 3));
    }

    // The estimate from the averaged regions against the generator's truth. Voxel noise
    // (sd 0.4 against unit-variance signals, averaged over 8 to 30 functional voxels)
    // biases the estimate by about 1-2 %; 0.05 leaves room for that and nothing else.
    QStringList names;
    std::vector<std::vector<double>> truth;
    QVERIFY(readTruth(files.truth, &names, &truth));
    // The empty region is left out, matching the truth file, which names only the remaining
    // regions in the same order.
    std::vector<int> regions;
    for (int r = 0; r < 8; ++r)
        if (r != m_data.emptyRegion)
            regions.push_back(r);
    QCOMPARE(names.size(), int(regions.size()));
    // Entry (i, j) of the estimate pairs with truth[i][j] because both follow the order of
    // regions.
    const Matrix estimate = stats::corr(s.avg_vois(regions));
    double worst = 0;
    for (int i = 0; i < estimate.rows(); ++i)
        for (int j = 0; j < estimate.cols(); ++j)
            worst = std::max(worst, std::abs(double(estimate(i, j)) - truth[size_t(i)][size_t(j)]));
    QVERIFY2(worst < 0.05, qPrintable(QString("largest deviation from the truth: %1").arg(worst)));
    qInfo("%s: largest deviation from the true correlation %.4f", qPrintable(QFileInfo(files.vtc).fileName()), worst);
}

void TestDemoData::linkedProtocol()
{
    HostWorkspace& host = HostWorkspace::instance();
    host.reset();
    const int vmr = host.openVMR(m_data.vmr);
    // Each subject is checked against the generator's flag. Subjects that link no protocol must
    // make checkAndLinkProto return false and are not inspected further.
    for (size_t i = 0; i < m_data.subjects.size(); ++i) {
        Subject s;
        s.setPlugin(&m_plugin);
        s.setVMRDocumentID(vmr);
        s.setVTC(m_data.subjects[i].vtc);
        QCOMPARE(s.checkAndLinkProto(), m_data.subjects[i].linksProtocol);
        if (!m_data.subjects[i].linksProtocol)
            continue;
        QCOMPARE(s.prt(), QString("protocol.prt"));
        const Subject::Protocol p = s.protocol();
        QCOMPARE(p.timeResolution, 1);
        QCOMPARE(p.numberOfConditions, 3);
        QCOMPARE(p.conditions.value(0).type, Subject::Protocol::Condition::Block);
        QCOMPARE(p.conditions.value(1).type, Subject::Protocol::Condition::Block);
        QCOMPARE(p.conditions.value(2).type, Subject::Protocol::Condition::Event);
        QVERIFY(p.hasEvents);
        // Intervals are (start, end) pairs; the second condition's first block runs from 21 to 40.
        QCOMPARE(p.conditions.value(1).intervals.front(), std::make_pair(21, 40));
    }
    // The separately given protocol reads the same.
    Subject other;
    other.setPlugin(&m_plugin);
    // A subject without VTC or VMR still takes a protocol file given by path.
    QVERIFY(m_plugin.linkProtoFile(&other, m_data.protocol));
    QCOMPARE(other.protocol().conditionOfOnset.size(), 18);
}

void TestDemoData::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("dir");
    using C = demodata::Command;
    // Each row gives an argument list with the expected command kind and folder; every command
    // other than a folder or --bids has an empty folder.
    QTest::newRow("folder") << QStringList{"demo"} << int(C::Demo) << "demo";
    QTest::newRow("bids") << QStringList{"--bids", "out"} << int(C::Bids) << "out";
    QTest::newRow("--help") << QStringList{"--help"} << int(C::Help) << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(C::Help) << "";
    QTest::newRow("unknown option") << QStringList{"--verbose"} << int(C::Invalid) << "";
    QTest::newRow("unknown option before a folder") << QStringList{"-x", "demo"} << int(C::Invalid) << "";
    QTest::newRow("bids into an option") << QStringList{"--bids", "--help"} << int(C::Invalid) << "";
    QTest::newRow("bids without folder") << QStringList{"--bids"} << int(C::Invalid) << "";
    QTest::newRow("nothing") << QStringList{} << int(C::Invalid) << "";
    QTest::newRow("two folders") << QStringList{"a", "b"} << int(C::Invalid) << "";
}

void TestDemoData::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, dir);
    const demodata::Command command = demodata::parseCommandLine(arguments);
    QCOMPARE(int(command.kind), kind);
    QCOMPARE(command.dir, dir);
    // A problem text is present exactly when the command is Invalid.
    QCOMPARE(command.problem.isEmpty(), kind != int(demodata::Command::Invalid));
    if (arguments.value(0) == "--verbose")
        QCOMPARE(command.problem, QString("unknown option --verbose"));
    QVERIFY(demodata::usage().contains("--help"));
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
