// The simulated host's data side: files in our formats become the byte records at the
// offsets the plug-in reads, and malformed, truncated or missing files fail with a
// "Host> " line and a 0 result instead of a crash.

#include "tests/common/hostfixture.h"

#include "morvane_api.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using morvane::HostWorkspace;

namespace {

// Copies four bytes instead of casting, so a read at an offset like 268 that is not aligned for
// int32_t stays well defined; floatAt does the same for floats.
int32_t intAt(const unsigned char* record, int offset)
{
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

float floatAt(const unsigned char* record, int offset)
{
    float v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

// Builds a raw VTC image: the "VTCS" magic, twelve int32 fields (4 + 48 = 52 bytes), the link name
// and dataBytes filler bytes of 0x01. Each axis ends at start + dims * resolution, so dims 2 and
// resolution 1 give X 10..12, Y 20..22 and Z 30..32.
QByteArray vtcBytes(int volumes, int dims, int resolution, int dataType, const QByteArray& link, qint64 dataBytes)
{
    QByteArray b("VTCS");
    const int32_t fields[12] = {1,
                                volumes,
                                10,
                                10 + dims * resolution,
                                20,
                                20 + dims * resolution,
                                30,
                                30 + dims * resolution,
                                resolution,
                                dataType,
                                int32_t(link.size()),
                                0};
    b.append(reinterpret_cast<const char*>(fields), sizeof fields);
    b.append(link);
    b.append(QByteArray(int(dataBytes), '\x01'));
    return b;
}

} // namespace

class TestHostFiles : public QObject
{
    Q_OBJECT

private slots:
    // The temporary directory is created once and shared by all test functions; each test writes
    // files under distinct names.
    void initTestCase();
    void init();
    void recordsCarryTheFileContents();
    void badFilesFailWithAHostLine_data();
    void badFilesFailWithAHostLine();
    void linkedProtocolThatCannotBeReadIsNotCurrent();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

void TestHostFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Runs before every test function and data row, so no VMR, VTC, protocol, VOI set or log line
// carries over from an earlier case.
void TestHostFiles::init()
{
    HostWorkspace::instance().reset();
}

// Any open or short-write failure aborts the whole run with qFatal, so a test never goes on to
// read a half-written file.
QString TestHostFiles::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestHostFiles::recordsCarryTheFileContents()
{
    HostWorkspace& host = HostWorkspace::instance();
    // The text VMR header needs three sizes, and the third, 255, must come back as the Z
    // dimension.
    QCOMPARE(host.openVMR(write("anat.vmr", "VMR 256 256 255\n")), 0);
    int dims[3] = {};
    QVERIFY(mvGetCurrentVMR(&dims[0], &dims[1], &dims[2]));
    QCOMPARE(dims[2], 255);

    int box[3] = {3, 4, 5};
    // The header expectations below imply that box {3, 4, 5} with resolution 3 spans 57..66,
    // 52..64 and 59..74, for example 57 + 3 * 3 = 66, with 6 volumes.
    morvane::VtcData vtc = fixture::makeVtc(6, 57, 52, 59, box, 3, true);
    // A relative name, expected to resolve next to the VTC inside the temporary directory.
    vtc.linkedProtocol = "run.prt";
    morvane::ProtocolData prt;
    prt.experimentName = "Blocks";
    prt.timeResolution = 2;
    prt.conditions.push_back({"Rest", {1, 7}, {6, 9}});
    // A condition with no intervals must still be written and read back as a valid record with
    // zero intervals.
    prt.conditions.push_back({"None", {}, {}});
    QString error;
    QVERIFY(morvane::writePrtFile(m_dir.filePath("run.prt"), prt, &error));
    QVERIFY(morvane::writeVtcFile(m_dir.filePath("run.vtc"), vtc, &error));
    QVERIFY(mvLinkVTCToCurrentVMR(m_dir.filePath("run.vtc").toUtf8().constData(), 1));

    unsigned char header[848];
    // Filling with 0xEE instead of zeros means the string check at offset 324 only passes if the
    // host writes the terminating NUL itself.
    std::memset(header, 0xEE, sizeof header);
    QVERIFY(mvGetHeaderOfVTCOfCurrentVMR(header));
    // Pairs of byte offset and expected int: 6 volumes at 4, the three start/end pairs from 20 to
    // 40, resolution 3 at 44, data type 1 at 48 and link length 1 at 320.
    const int expected[][2] = {{4, 6},   {20, 57}, {24, 66}, {28, 52}, {32, 64},
                               {36, 59}, {40, 74}, {44, 3},  {48, 1},  {320, 1}};
    for (const auto& e : expected)
        QCOMPARE(intAt(header, e[0]), e[1]);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(header + 324)), QByteArray("run.prt"));
    // Integer data is current and float data is null. With V = 6 and a 3 by 4 by 5 box, element
    // (1, 2, 3, 4) sits at 4 + 6 * 43 = 262, because 3 * 3 * 4 + 2 * 3 + 1 = 43, matching (3 * 4 +
    // 2) * 3 + 1.
    const short* ints = mvGetVTCIntDataOfCurrentVMR();
    QVERIFY(ints);
    QCOMPARE(mvGetVTCFloatDataOfCurrentVMR(), nullptr);
    // Element (x, y, z, t) at t + V * (z * dimX * dimY + y * dimX + x).
    QCOMPARE(ints[4 + 6 * ((3 * 4 + 2) * 3 + 1)], fixture::intValue(1, 2, 3, 4));

    // Linking the VTC made its protocol current.
    unsigned char prtHeader[596] = {};
    QVERIFY(mvGetProtocol(prtHeader));
    // Offset 0 holds the condition count, 2, and offset 568 holds the time resolution, also 2.
    QCOMPARE(intAt(prtHeader, 0), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(prtHeader + 265)), QByteArray("Blocks"));
    QCOMPARE(intAt(prtHeader, 568), 2);
    unsigned char cond[280] = {};
    QVERIFY(mvGetProtocolCondition(0, cond));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(cond)), QByteArray("Rest"));
    // Offset 256 holds the interval count. The start and end arrays are not inline: the record
    // stores two pointers at 264 and 272, so they are memcpy'd out before being indexed.
    QCOMPARE(intAt(cond, 256), 2);
    const int* starts = nullptr;
    const int* ends = nullptr;
    std::memcpy(&starts, cond + 264, sizeof starts);
    std::memcpy(&ends, cond + 272, sizeof ends);
    QCOMPARE(starts[1], 7);
    QCOMPARE(ends[1], 9);
    QVERIFY(mvGetProtocolCondition(1, cond));
    QCOMPARE(intAt(cond, 256), 0);
    // Index 2 is one past the two conditions and must be refused.
    QVERIFY(!mvGetProtocolCondition(2, cond));

    morvane::VoiSet voi;
    voi.referenceSpace = 4;
    voi.voxelSize[2] = 2.f;
    voi.regions.push_back({"Left", {1, 2, 3, 4, 5, 6}});
    voi.regions.push_back({"Hollow", {}});
    QVERIFY(morvane::writeVoiFile(m_dir.filePath("r.voi"), voi, &error));
    QVERIFY(mvLoadVOIs(m_dir.filePath("r.voi").toUtf8().constData()));
    unsigned char set[312] = {};
    QVERIFY(mvGetVOIs(set));
    // The set record gives the region count 2 at 0, the reference space 4 at 272 and voxel sizes
    // as floats from 280. Only voxelSize[2] was set, to 2, and it appears at 288, while 280 is
    // expected to read 1.
    QCOMPARE(intAt(set, 0), 2);
    QCOMPARE(intAt(set, 272), 4);
    QCOMPARE(floatAt(set, 280), 1.f);
    QCOMPARE(floatAt(set, 288), 2.f);
    unsigned char region[264] = {};
    // Coordinates come back as a flat int array, three per voxel, so the six values make two
    // voxels and coords[5] is the Z of the second one.
    const int* coords = mvGetVOI(0, region);
    QVERIFY(coords);
    QCOMPARE(intAt(region, 0), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(region + 4)), QByteArray("Left"));
    QCOMPARE(coords[5], 6);
    // An empty region is not a failure: non-null, zero voxels.
    QVERIFY(mvGetVOI(1, region));
    QCOMPARE(intAt(region, 0), 0);
    QCOMPARE(mvGetVOI(2, region), nullptr);
}

void TestHostFiles::badFilesFailWithAHostLine_data()
{
    QTest::addColumn<QString>("kind");
    // Rows for missing and malformed VTC, VOI, PRT and VMR files, each pairing its bytes with a
    // fragment of the expected log line.
    QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist
    QTest::addColumn<QString>("reason");
    QTest::newRow("vtc missing") << "vtc" << QByteArray() << "Cannot open VTC file";
    QTest::newRow("vtc wrong magic") << "vtc" << QByteArray("VTCX") + vtcBytes(2, 2, 1, 2, "", 64).mid(4)
                                     << "Not a VTC file";
    QTest::newRow("vtc header cut short") << "vtc" << vtcBytes(2, 2, 1, 2, "", 0).left(20) << "Truncated";
    // Two volumes over a 2 by 2 by 2 box with data type 2 fill exactly 64 bytes, so 63 is one
    // short. The int16 row shows that type 1 must not accept those 64 bytes.
    QTest::newRow("vtc data cut short") << "vtc" << vtcBytes(2, 2, 1, 2, "", 63) << "does not match its header";
    QTest::newRow("vtc int16 data too long") << "vtc" << vtcBytes(2, 2, 1, 1, "", 64) << "does not match its header";
    QTest::newRow("vtc resolution 0") << "vtc" << vtcBytes(2, 2, 0, 2, "", 0) << "Invalid VTC header";
    // Keeps 4 + 48 + 3 = 55 bytes: the whole fixed header plus only 3 of the 7 bytes of "run.prt".
    QTest::newRow("vtc link cut short") << "vtc" << vtcBytes(2, 2, 1, 2, "run.prt", 0).left(4 + 48 + 3)
                                        << "Truncated VTC header";
    QTest::newRow("vtc huge box") << "vtc" << vtcBytes(1000, 40000, 1, 2, "", 16) << "Invalid VTC box";
    QTest::newRow("voi missing") << "voi" << QByteArray() << "Cannot open VOI file";
    QTest::newRow("voi wrong magic") << "voi" << QByteArray("VOI-SIM 2\n") << "expected \"VOI-SIM 1\"";
    QTest::newRow("voi voxel lines missing")
        << "voi" << QByteArray("VOI-SIM 1\nReferenceSpace 2\nVoxelSize 1 1 1\nRegions 1\nRegion A\nVoxels 3\n1 2 3\n")
        << "missing voxel coordinates";
    // The count claims 16000000 voxels with no coordinate lines at all; it must fail with the same
    // message rather than trust the count.
    QTest::newRow("voi claims millions of voxels")
        << "voi" << QByteArray("VOI-SIM 1\nReferenceSpace 2\nVoxelSize 1 1 1\nRegions 1\nRegion A\nVoxels 16000000\n")
        << "missing voxel coordinates";
    QTest::newRow("voi bad coordinate")
        << "voi" << QByteArray("VOI-SIM 1\nReferenceSpace 2\nVoxelSize 1 1 1\nRegions 1\nRegion A\nVoxels 1\n1 x 3\n")
        << "not an integer";
    QTest::newRow("prt missing") << "prt" << QByteArray() << "Cannot open PRT file";
    QTest::newRow("prt fewer conditions than announced")
        << "prt" << QByteArray("PRT-SIM 1\nExperiment E\nTimeResolution 1\nConditions 2\nCondition A\nIntervals 0\n")
        << "expected Condition";
    QTest::newRow("prt interval without end")
        << "prt" << QByteArray("PRT-SIM 1\nExperiment E\nTimeResolution 1\nConditions 1\nCondition A\nIntervals 1\n4\n")
        << "start and an end";
    QTest::newRow("vmr missing") << "vmr" << QByteArray() << "Cannot open anatomical document";
    QTest::newRow("vmr bad header") << "vmr" << QByteArray("VMR 256 256\n") << "Not an anatomical document";
}

void TestHostFiles::badFilesFailWithAHostLine()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    HostWorkspace& host = HostWorkspace::instance();
    // A current anatomical document is registered first, so a failed VTC link can only come from
    // the file, not from a missing VMR.
    host.addVMR("/data/anat.vmr");
    const QString path = bytes.isEmpty() ? m_dir.filePath("absent." + kind) : write("bad." + kind, bytes);
    const QByteArray utf8 = path.toUtf8();
    // The log is cleared after the setup calls, so exactly one line, the failure, is counted.
    host.clearLog();
    int result = 1;
    // Every branch assigns result. openVMR returned 0 for a good file above, so ">= 0" maps its
    // result to the 1-or-0 success flag of the plug-in calls.
    if (kind == "vtc")
        result = mvLinkVTCToCurrentVMR(utf8.constData(), 1);
    else if (kind == "voi")
        result = mvLoadVOIs(utf8.constData());
    else if (kind == "prt")
        result = mvLoadProtocol(utf8.constData());
    else
        result = host.openVMR(path) >= 0;
    QCOMPARE(result, 0);
    const QStringList lines = host.logEntries();
    QCOMPARE(lines.size(), 1);
    // Each entry starts with a newline before "Host> "; the entry itself is printed if the check
    // fails.
    QVERIFY2(lines[0].startsWith("\nHost> ") && lines[0].contains(reason), qPrintable(lines[0]));
    // Nothing half-read was left current.
    if (kind == "vtc")
        QVERIFY(!host.currentVTC());
    if (kind == "voi")
        QVERIFY(!host.currentVOIs());
    if (kind == "prt")
        QVERIFY(!host.currentProtocol());
}

void TestHostFiles::linkedProtocolThatCannotBeReadIsNotCurrent()
{
    // Sets up a protocol that is already current, so the test can show that a failed linked load
    // replaces it instead of leaving it in place.
    HostWorkspace& host = HostWorkspace::instance();
    host.addVMR("/data/anat.vmr");
    morvane::ProtocolData earlier;
    earlier.experimentName = "Earlier";
    host.setProtocol(std::make_shared<morvane::ProtocolData>(earlier));
    int box[3] = {2, 2, 2};
    morvane::VtcData vtc = fixture::makeVtc(2, 100, 100, 100, box, 1, false);
    vtc.linkedProtocol = "nowhere.prt";
    QString error;
    QVERIFY(morvane::writeVtcFile(m_dir.filePath("linked.vtc"), vtc, &error));
    // Linking still succeeds even though the protocol named by the VTC does not exist.
    QVERIFY(mvLinkVTCToCurrentVMR(m_dir.filePath("linked.vtc").toUtf8().constData(), 1));
    unsigned char header[596] = {};
    // Neither the missing linked protocol nor the earlier one is returned; the only trace of the
    // failure is the PRT log line.
    QCOMPARE(mvGetProtocol(header), 0);
    QVERIFY(!host.logEntries().filter("Host> Cannot open PRT file").isEmpty());
}

QTEST_GUILESS_MAIN(TestHostFiles)
#include "tst_hostfiles.moc"
