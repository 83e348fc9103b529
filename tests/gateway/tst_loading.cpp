/*
 * Checks how the plug-in copies voxel time series from the simulated host into subjects. Each test
 * writes a VTC and a VOI file, opens an anatomical document in the HostWorkspace and links a
 * Subject through the shared HostGateway. Expected values come from the fixture's offset and
 * sample functions, so each loaded value is compared with the value at the place its coordinate
 * maps to. fixture::swapEntry replaces single host entry points to force failures or odd records.
 * init resets the workspace before every test, so documents and log entries do not carry over
 * between tests.
 */
#include "tests/common/hostfixture.h"

#include "connectivity/stats.h"
#include "gateway/hostgateway.h"
#include "gateway/mvaccess.h"
#include "gateway/subjectloading.h"
#include "model/subject.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <random>

using morvane::HostWorkspace;

namespace {

// Wraps a coordinate list so it can serve as a data-driven test column, which needs a named
// metatype.
struct Coords
{
    std::vector<int> c; // three per voxel
};

} // namespace
Q_DECLARE_METATYPE(Coords)

class TestLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nearestRoundsHalvesUp_data();
    void nearestRoundsHalvesUp();
    void voxelsComeFromTheirPlace_data();
    void voxelsComeFromTheirPlace();
    void emptyRegion();
    void voxelsOutsideTheBox();
    void failuresStopWithTheirMessage_data();
    void failuresStopWithTheirMessage();
    void nullRecordsAndCoordinatesSkipRegion();
    void longNameIsShortenedOnACharacterBoundary();
    void unterminatedRegionNameStaysInItsRecord();
    void fetchOpenVMRsListsAnatomicalDocuments();
    void copyIsBitIdenticalToLiteralLoop_data();
    void copyIsBitIdenticalToLiteralLoop();
    void verboseVariantWritesProgress();

private:
    // Writes `vtc` and a VOI with one region per entry of `regions`, opens a 256^3
    // document and returns a subject pointing at them.
    Subject prepare(const morvane::VtcData& vtc, int referenceSpace, const std::vector<std::vector<int>>& regions,
                    const QStringList& names = {});

    QTemporaryDir m_dir;
    HostGateway m_plugin;
};

void TestLoading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(InitMVAccess());
}

void TestLoading::init()
{
    HostWorkspace::instance().reset();
}

// Write failures abort the whole run with qFatal. Regions without a given name are called R0, R1
// and so on.
Subject TestLoading::prepare(const morvane::VtcData& vtc, int referenceSpace,
                             const std::vector<std::vector<int>>& regions, const QStringList& names)
{
    // The counter gives every call its own file names, so subjects prepared in one test never
    // overwrite each other's files in the shared folder.
    static int counter = 0;
    ++counter;
    const QString vtcPath = m_dir.filePath(QString("s%1.vtc").arg(counter));
    const QString voiPath = m_dir.filePath(QString("s%1.voi").arg(counter));
    QString error;
    if (!morvane::writeVtcFile(vtcPath, vtc, &error))
        qFatal("%s", qPrintable(error));
    morvane::VoiSet voi;
    voi.referenceSpace = referenceSpace;
    for (size_t i = 0; i < regions.size(); ++i)
        voi.regions.push_back({names.value(int(i), QString("R%1").arg(i)), regions[i]});
    if (!morvane::writeVoiFile(voiPath, voi, &error))
        qFatal("%s", qPrintable(error));
    Subject s;
    s.setPlugin(&m_plugin);
    s.setName("Subject 1");
    // Each subject gets a fresh VMR document, whose index becomes its document ID.
    s.setVMRDocumentID(HostWorkspace::instance().addVMR("/data/anat.vmr"));
    s.setVTC(vtcPath);
    s.setVOI(voiPath);
    return s;
}

void TestLoading::nearestRoundsHalvesUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    // Halves round toward positive infinity, not away from zero: -1.5 gives -1 and -0.5 gives 0,
    // while -2.6 still goes to -3.
    QTest::newRow("-1.5 goes up to -1") << -1.5 << -1.0;
    QTest::newRow("2.5 goes up to 3") << 2.5 << 3.0;
    QTest::newRow("-0.5 goes up to 0") << -0.5 << 0.0;
    QTest::newRow("just below a half") << 0.4999 << 0.0;
    QTest::newRow("-2.6") << -2.6 << -3.0;
}

void TestLoading::nearestRoundsHalvesUp()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(voxelcopy::nearest(value), expected);
}

void TestLoading::voxelsComeFromTheirPlace_data()
{
    QTest::addColumn<bool>("int16");
    QTest::addColumn<int>("referenceSpace");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<Coords>("coords");
    // Box starts at (90, 40, 20), 6 x 5 x 4 functional voxels.
    QTest::newRow("float, native space, resolution 1")
        << false << 2 << 1 << Coords{{90, 40, 20, 95, 44, 23, 91, 42, 21}};
    // (100, 90, 80) mirrored reads anatomical (38, 48, 28): with starts (29, 39, 19) and
    // resolution 3 that is functional (3, 3, 3).
    QTest::newRow("int16, mirrored space (100, 90, 80)") << true << 3 << 3 << Coords{{100, 90, 80, 103, 84, 78}};
    // (a - start) / 2 = -0.5 rounds up to 0, 2.5 to 3 and 0.5 to 1: all inside.
    QTest::newRow("float, halves round up") << false << 2 << 2 << Coords{{89, 45, 21, 95, 39, 20}};
    QTest::newRow("int16, native, resolution 2") << true << 2 << 2 << Coords{{90, 40, 20, 100, 48, 26}};
}

void TestLoading::voxelsComeFromTheirPlace()
{
    QFETCH(bool, int16);
    QFETCH(int, referenceSpace);
    QFETCH(int, resolution);
    QFETCH(Coords, coords);
    // The box is 6 x 5 x 4 functional voxels in every row; only its start and the resolution
    // change.
    int dims[3] = {6, 5, 4};
    // Reference spaces above 2 take the mirrored path with a box starting at (29, 39, 19). Space 2
    // is native, with the box at (90, 40, 20).
    const bool mirrorCase = referenceSpace > 2;
    const morvane::VtcData vtc = mirrorCase ? fixture::makeVtc(7, 29, 39, 19, dims, resolution, int16)
                                            : fixture::makeVtc(7, 90, 40, 20, dims, resolution, int16);
    Subject s = prepare(vtc, referenceSpace, {coords.c});
    QVERIFY(s.linkFiles());
    QCOMPARE(int(s.ts().size()), 1);
    const Matrix m = s.ts(0);
    const int voxels = int(coords.c.size() / 3);
    // Every listed voxel lies inside the box, so there is one row per voxel in input order and one
    // column per volume.
    QCOMPARE(m.rows(), Eigen::Index(voxels));
    QCOMPARE(m.cols(), Eigen::Index(7));
    for (int k = 0; k < voxels; ++k) {
        const long long at =
            fixture::expectedOffset(vtc, referenceSpace, coords.c[3 * k], coords.c[3 * k + 1], coords.c[3 * k + 2]);
        QVERIFY2(at >= 0, "fixture voxel must lie inside the box");
        for (int t = 0; t < 7; ++t)
            QCOMPARE(m(k, t), fixture::sample(vtc, at + t));
    }
    if (mirrorCase) // the worked example: functional (3, 3, 3)
        QCOMPARE(m(0, 0), float(fixture::intValue(3, 3, 3, 0)));
    if (!int16 && resolution == 2) { // (89 - 90) / 2 = -0.5 -> 0; (45 - 40) / 2 = 2.5 -> 3; 0.5 -> 1
        QCOMPARE(m(0, 1), fixture::floatValue(0, 3, 1, 1));
    }
}

void TestLoading::emptyRegion()
{
    int dims[3] = {3, 3, 3};
    const morvane::VtcData vtc = fixture::makeVtc(5, 100, 100, 100, dims, 1, true);
    // The middle region has no coordinates, and linking still succeeds.
    Subject s = prepare(vtc, 2, {{100, 100, 100}, {}, {101, 101, 101}}, {"A", "Nothing", "C"});
    QCOMPARE(s.numberOfVois(true), 3);
    QCOMPARE(s.voisNames(true), QStringList({"A", "Nothing (empty)", "C"}));
    QVERIFY(s.linkFiles());
    QCOMPARE(s.emptyVois(), std::vector<int>{1});
    QCOMPARE(int(s.ts().size()), 3);
    // The empty region becomes one zero row over the 5 volumes and keeps its place between the
    // other two regions.
    QCOMPARE(s.ts(1), Matrix(Matrix::Zero(1, 5)));
    // int16 data arrive as floats with their sign: value at (0,0,0,0) is -3000.
    QCOMPARE(s.ts(0)(0, 0), -3000.f);
    // Anatomical (101, 101, 101) is functional (1, 1, 1) at resolution 1 with the box at 100.
    QCOMPARE(s.ts(2)(0, 4), float(fixture::intValue(1, 1, 1, 4)));
}

void TestLoading::voxelsOutsideTheBox()
{
    int dims[3] = {4, 4, 4};
    // The box covers 100..103 on each axis.
    const morvane::VtcData vtc = fixture::makeVtc(6, 100, 100, 100, dims, 1, false);
    // Region 0: middle voxel beyond x end, last one before the start. Region 1: all outside.
    Subject s = prepare(vtc, 2, {{101, 101, 101, 104, 100, 100, 103, 103, 103, 99, 100, 100}, {200, 0, 0, 0, 0, 0}},
                        {"Edge", "Far away"});
    QVERIFY(s.linkFiles());
    // Only the first and third voxels stay, in input order. Row 0 is (101, 101, 101), functional
    // (1, 1, 1), and row 1 is (103, 103, 103), functional (3, 3, 3).
    QCOMPARE(s.ts(0).rows(), Eigen::Index(2));
    QCOMPARE(s.ts(0)(0, 2), fixture::floatValue(1, 1, 1, 2));
    QCOMPARE(s.ts(0)(1, 5), fixture::floatValue(3, 3, 3, 5));
    // A region with every voxel outside becomes a zero row and counts as empty.
    QCOMPARE(s.ts(1), Matrix(Matrix::Zero(1, 6)));
    QCOMPARE(s.emptyVois(), std::vector<int>{1});
    const QStringList log = HostWorkspace::instance().logEntries();
    // Each region with outside voxels logs one line giving how many of its listed voxels were
    // dropped.
    QCOMPARE(log.filter("Plugin> Region \"Edge\": 2 of 4 voxels lie outside the VTC box").size(), 1);
    QCOMPARE(log.filter("Plugin> Region \"Far away\": 2 of 2 voxels").size(), 1);
}

void TestLoading::failuresStopWithTheirMessage_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("viaMessageBox");
    // Each row names a failure to inject and the one message it must produce. Only the missing VMR
    // is reported in a message box; every other failure goes to the log. Texts are matched
    // exactly, spacing included.
    QTest::newRow("no anatomical document")
        << "novmr"
        << "This plugin requires a VMR to operate. Make sure that a VMR is open and that its window is selected."
        << true;
    QTest::newRow("missing VTC file") << "vtcfile"
                                      << "Plugin> Failed to load VTC file. Please retry." << false;
    QTest::newRow("VTC header refused") << "vtcheader"
                                        << "Plugin> Trouble with VTC file. Please retry." << false;
    QTest::newRow("no VTC data") << "vtcdata"
                                 << "Plugin> Trouble with VTC file. Please retry." << false;
    QTest::newRow("missing VOI file") << "voifile"
                                      << "Plugin> Could not load VOI file. Please retry." << false;
    QTest::newRow("region set refused") << "voiheader"
                                        << "Plugin>  Trouble with VOI. Please retry." << false;
}

void TestLoading::failuresStopWithTheirMessage()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    QFETCH(bool, viaMessageBox);
    int dims[3] = {2, 2, 2};
    Subject s = prepare(fixture::makeVtc(3, 100, 100, 100, dims, 1, false), 2, {{100, 100, 100}});
    if (failure == "novmr") {
        // A document of another type takes the subject's document ID, so it no longer points at a
        // VMR.
        morvane::Document other;
        other.type = morvane::DocOther;
        s.setVMRDocumentID(HostWorkspace::instance().addDocument(other));
    }
    if (failure == "vtcfile")
        s.setVTC(m_dir.filePath("missing.vtc"));
    if (failure == "voifile")
        s.setVOI(m_dir.filePath("missing.voi"));
    auto header = fixture::swapEntry(mv::mvGetHeaderOfVTCOfCurrentVMR,
                                     failure == "vtcheader" ? mv::GetHeaderOfVTCOfCurrentVMR([](void*) { return 0; })
                                                            : mv::mvGetHeaderOfVTCOfCurrentVMR);
    auto data =
        fixture::swapEntry(mv::mvGetVTCFloatDataOfCurrentVMR,
                           failure == "vtcdata" ? mv::GetVTCFloatDataOfCurrentVMR([]() -> float* { return nullptr; })
                                                : mv::mvGetVTCFloatDataOfCurrentVMR);
    auto vois = fixture::swapEntry(mv::mvGetVOIs,
                                   failure == "voiheader" ? mv::GetVOIs([](void*) { return 0; }) : mv::mvGetVOIs);
    // The log is cleared after prepare, so entry 0 is the loading line of this attempt.
    HostWorkspace::instance().clearLog();
    QVERIFY(!s.linkFiles());
    // A failed link leaves the subject unloaded and without any time series.
    QVERIFY(!s.isLoaded());
    QVERIFY(s.ts().empty());
    const HostWorkspace& host = HostWorkspace::instance();
    if (viaMessageBox) {
        QCOMPARE(host.messageBoxes(), QStringList{message});
    } else {
        QVERIFY2(host.logEntries().contains(message), qPrintable(host.logText()));
        // The first failure stops loading: no second plug-in complaint.
        QCOMPARE(host.logEntries().filter("Plugin>").size(), 1);
    }
    // The loading line always comes first.
    QCOMPARE(host.logEntries().value(0), QString("\n** Loading subject data: Subject 1..."));
}

void TestLoading::nullRecordsAndCoordinatesSkipRegion()
{
    int dims[3] = {3, 3, 3};
    Subject s = prepare(fixture::makeVtc(4, 100, 100, 100, dims, 1, false), 2,
                        {{100, 100, 100}, {101, 100, 100}, {102, 100, 100}, {100, 101, 100}},
                        {"keep", "null", "nocoords", "keep2"});
    // Region 1 fails outright; region 2 fills its record but hands back no coordinates.
    static mv::GetVOI real;
    // Statics let the lambda reach the real function and its call counter without capturing
    // anything.
    static int callsForRegion2;
    real = mv::mvGetVOI;
    callsForRegion2 = 0;
    auto guard = fixture::swapEntry(mv::mvGetVOI, mv::GetVOI([](int index, void* record) -> int* {
                                        if (index == 1)
                                            return nullptr;
                                        int* coords = real(index, record);
                                        // Region 2 fails only on its second call. The test expects
                                        // that region dropped, so the loader must ask mvGetVOI for
                                        // it again and give up when that second call returns null.
                                        if (index == 2 && ++callsForRegion2 == 2)
                                            return nullptr;
                                        return coords;
                                    }));
    QVERIFY(s.linkFiles());
    // Skipped regions leave no entry and are not listed as empty, so ts(1) is keep2 at (100, 101,
    // 100), functional (0, 1, 0).
    QCOMPARE(int(s.ts().size()), 2);
    QCOMPARE(s.ts(0)(0, 0), fixture::floatValue(0, 0, 0, 0));
    QCOMPARE(s.ts(1)(0, 0), fixture::floatValue(0, 1, 0, 0));
    QVERIFY(s.emptyVois().empty());
}

void TestLoading::longNameIsShortenedOnACharacterBoundary()
{
    int dims[3] = {2, 2, 2};
    Subject s = prepare(fixture::makeVtc(2, 100, 100, 100, dims, 1, false), 2, {{100, 100, 100}});
    // 300 two-byte characters: far beyond the 256-byte line, and any byte cut could split one.
    s.setName(QString(300, QChar(0x00E9)));
    HostWorkspace::instance().clearLog();
    QVERIFY(s.linkFiles());
    const QString line = HostWorkspace::instance().logEntries().value(0);
    const QByteArray bytes = line.toUtf8();
    // The loading line must fit in 255 UTF-8 bytes yet keep most of the name and end with the
    // ellipsis after a whole character.
    QVERIFY(bytes.size() <= 255);
    QVERIFY(bytes.size() > 240);
    QVERIFY2(!line.contains(QChar::ReplacementCharacter), "a character was cut in half");
    QVERIFY(line.startsWith("\n** Loading subject data: \u00E9"));
    QVERIFY(line.endsWith("\u00E9..."));
}

void TestLoading::unterminatedRegionNameStaysInItsRecord()
{
    int dims[3] = {2, 2, 2};
    Subject s = prepare(fixture::makeVtc(2, 100, 100, 100, dims, 1, false), 2, {{100, 100, 100}});
    // Static so the returned pointer stays valid after the lambda returns.
    static int coords[3] = {100, 100, 100};
    auto guard = fixture::swapEntry(mv::mvGetVOI, mv::GetVOI([](int, void* record) -> int* {
                                        auto* bytes = static_cast<unsigned char*>(record);
                                        const int32_t voxels = 1;
                                        std::memcpy(bytes, &voxels, 4);
                                        // The 4-byte count plus 260 name bytes fill the whole
                                        // 264-byte record.
                                        std::memset(bytes + 4, 'n', 260); // no NUL up to the record's end
                                        return coords;
                                    }));
    QCOMPARE(s.numberOfVois(true), 1);
    // The name is read up to the record's end and no further, giving exactly 260 characters.
    QCOMPARE(s.voisNames(true), QStringList{QString(260, 'n')});
}

void TestLoading::fetchOpenVMRsListsAnatomicalDocuments()
{
    HostWorkspace& host = HostWorkspace::instance();
    host.addVMR("/data/p01/anat_p01.vmr");
    morvane::Document fmr;
    fmr.type = morvane::DocFMR;
    fmr.path = "/data/p01/run1.fmr";
    host.addDocument(fmr);
    host.addVMR("/data/p02/anat_p02.vmr");
    const QHash<int, QString> vmrs = m_plugin.fetchOpenVMRs();
    // Only VMR documents are listed, keyed by document index and named by file name alone, so the
    // FMR at index 1 is left out.
    QCOMPARE(vmrs.size(), 2);
    QCOMPARE(vmrs.value(0), QString("anat_p01.vmr"));
    QCOMPARE(vmrs.value(2), QString("anat_p02.vmr"));
    // Afterwards the current document is 2, the last index in the workspace.
    QCOMPARE(host.currentDocument(), 2);
}

void TestLoading::copyIsBitIdenticalToLiteralLoop_data()
{
    QTest::addColumn<bool>("int16");
    QTest::addColumn<int>("referenceSpace");
    QTest::newRow("float native") << false << 2;
    QTest::newRow("float mirrored") << false << 4;
    QTest::newRow("int16 native") << true << 2;
    QTest::newRow("int16 mirrored") << true << 3;
}

void TestLoading::copyIsBitIdenticalToLiteralLoop()
{
    QFETCH(bool, int16);
    QFETCH(int, referenceSpace);
    int dims[3] = {11, 9, 7};
    // There are 53 volumes and an 11 x 9 x 7 box at resolution 3 starting at (60, 50, 40), so the
    // box spans 60..93, 50..77 and 40..61 anatomically.
    const morvane::VtcData vtc = fixture::makeVtc(53, 60, 50, 40, dims, 3, int16);
    // 37 voxels (not a multiple of the copy's block), duplicates and a few outside the box.
    std::mt19937 rng(7);
    // Anatomical positions a little around the box (60..93, 50..77, 40..61).
    std::uniform_int_distribution<int> pickA(55, 98), pickB(45, 82), pickC(35, 66);
    std::vector<int> coords;
    for (int k = 0; k < 37; ++k) {
        const int a = pickA(rng), b = pickB(rng), c = pickC(rng);
        // Mirrored spaces get (128 - c, 128 - a, 128 - b). The mirrored reading maps this back to
        // anatomical (a, b, c), as in (100, 90, 80) reading (38, 48, 28).
        if (referenceSpace > 2)
            coords.insert(coords.end(), {128 - c, 128 - a, 128 - b});
        else
            coords.insert(coords.end(), {a, b, c});
    }
    // Repeats the first voxel, so the duplicate must load as a row of its own.
    coords.insert(coords.end(), {coords[0], coords[1], coords[2]});
    Subject s = prepare(vtc, referenceSpace, {coords});
    QVERIFY(s.linkFiles());

    // The literal loop: volume outer, voxel inner, into zeroed row buffers, then from_raw.
    std::vector<long long> offsets;
    for (size_t k = 0; k + 2 < coords.size(); k += 3) {
        const long long at = fixture::expectedOffset(vtc, referenceSpace, coords[k], coords[k + 1], coords[k + 2]);
        if (at >= 0)
            offsets.push_back(at);
    }
    // Some random picks must fall inside and some outside. With the duplicate, 38 voxels are
    // listed.
    QVERIFY(offsets.size() > 10 && offsets.size() < 38);
    std::vector<std::vector<float>> rows(offsets.size(), std::vector<float>(size_t(vtc.volumes), 0.f));
    for (int t = 0; t < vtc.volumes; ++t)
        for (size_t k = 0; k < offsets.size(); ++k)
            rows[k][size_t(t)] = fixture::sample(vtc, offsets[k] + t);
    std::vector<const float*> pointers;
    for (const auto& r : rows)
        pointers.push_back(r.data());
    const Matrix literal = stats::from_raw(pointers.data(), uint32_t(rows.size()), uint32_t(vtc.volumes));
    const Matrix loaded = s.ts(0);
    QCOMPARE(loaded.rows(), literal.rows());
    QCOMPARE(loaded.cols(), literal.cols());
    // memcmp instead of QCOMPARE, whose fuzzy float comparison could hide a difference in the last
    // bits.
    QVERIFY(std::memcmp(loaded.data(), literal.data(), sizeof(float) * size_t(literal.size())) == 0);
}

namespace {
// Collects every Qt message text while capture is the installed handler.
QStringList g_messages;
void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}
} // namespace

void TestLoading::verboseVariantWritesProgress()
{
    int dims[3] = {2, 2, 2};
    Subject s = prepare(fixture::makeVtc(2, 100, 100, 100, dims, 1, false), 2, {{100, 100, 100}});
    g_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(capture);
    // The verbose load's messages are kept in quiet before the buffer is cleared for the plain
    // load of a second subject.
    const bool ok = m_plugin.loadSubject_withVerboseLogging(&s);
    const QStringList quiet = g_messages;
    g_messages.clear();
    Subject again = prepare(fixture::makeVtc(2, 100, 100, 100, dims, 1, false), 2, {{100, 100, 100}});
    m_plugin.loadSubject(&again);
    // The previous handler comes back before any check, so a failing QVERIFY, which returns at
    // once, cannot leave capture installed.
    qInstallMessageHandler(previous);
    QVERIFY(ok);
    QVERIFY2(quiet.contains("Accessing voxels..."), qPrintable(quiet.join('|')));
    // The plain loadSubject must emit no Qt messages at all.
    QVERIFY(g_messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestLoading)
#include "tst_loading.moc"
