/*
 * Checks how HostGateway reads PRT protocols through the host's entry points into a Subject's
 * Protocol, using the simulated HostWorkspace as the host. initTestCase resolves the entry points
 * once. init resets the shared workspace before every slot and leaves one VMR open. Protocols and
 * VTCs are written as real files into one temporary folder, each under a new numbered name, and
 * are then passed to linkProtoFile, parseLinkedPRT or checkAndLinkProto. Some slots replace the
 * mvGetProtocol entry point through a guard so the plug-in receives a refused or unterminated
 * header.
 */
#include "tests/common/hostfixture.h"

#include "gateway/hostgateway.h"
#include "gateway/mvaccess.h"
#include "model/subject.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using morvane::HostWorkspace;
using Condition = Subject::Protocol::Condition;

namespace {

using Intervals = std::vector<std::pair<int, int>>;

// Builds a condition whose starts and ends are parallel vectors, one entry per interval in the
// given order; an empty list gives a condition with no intervals.
morvane::ProtocolCondition condition(const QString& name, const Intervals& intervals)
{
    morvane::ProtocolCondition c;
    c.name = name;
    for (const auto& i : intervals) {
        c.starts.push_back(i.first);
        c.ends.push_back(i.second);
    }
    return c;
}

} // namespace
Q_DECLARE_METATYPE(Intervals)

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void eventOrBlock_data();
    void eventOrBlock();
    void sharedOnsetNamesTheHigherIndex();
    void linkedProtocolFromTheVtcHeader();
    void vtcWithoutLinkedProtocolIsSilent();
    void failures_data();
    void failures();
    void conditionMemoryOutlivesTheNextProtocol();
    void unterminatedExperimentNameStaysInItsField();

private:
    QString writePrt(const morvane::ProtocolData& prt);
    QString writeVtc(const QString& linkedProtocol);
    Subject subjectWithVtc(const QString& linkedProtocol);

    QTemporaryDir m_dir;
    HostGateway m_plugin;
    // The counter is shared by writePrt and writeVtc, so names such as p1.prt, v2.vtc and p3.prt
    // never overwrite a file a subject still refers to.
    int m_files = 0;
};

void TestProtocol::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(InitMVAccess());
}

void TestProtocol::init()
{
    // The workspace is a singleton that keeps its documents and log between slots, so each slot
    // starts from a reset one with a single VMR open.
    HostWorkspace::instance().reset();
    HostWorkspace::instance().addVMR("/data/anat.vmr");
}

QString TestProtocol::writePrt(const morvane::ProtocolData& prt)
{
    const QString path = m_dir.filePath(QString("p%1.prt").arg(++m_files));
    QString error;
    // A failed write aborts the whole run with the writer's message, so a later parse cannot fail
    // for an unrelated reason.
    if (!morvane::writePrtFile(path, prt, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

QString TestProtocol::writeVtc(const QString& linkedProtocol)
{
    int dims[3] = {2, 2, 2};
    morvane::VtcData vtc = fixture::makeVtc(40, 100, 100, 100, dims, 1, false);
    vtc.linkedProtocol = linkedProtocol;
    const QString path = m_dir.filePath(QString("v%1.vtc").arg(++m_files));
    QString error;
    if (!morvane::writeVtcFile(path, vtc, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

Subject TestProtocol::subjectWithVtc(const QString& linkedProtocol)
{
    Subject s;
    s.setPlugin(&m_plugin);
    s.setVTC(writeVtc(linkedProtocol));
    return s;
}

void TestProtocol::eventOrBlock_data()
{
    QTest::addColumn<int>("timeResolution");
    QTest::addColumn<Intervals>("intervals");
    QTest::addColumn<int>("type");
    // The rows show the rule: a condition is an event only when it has a zero-length interval and
    // the time resolution is 1. A zero-length interval under code 2, wider intervals under code 1,
    // and no intervals at all each give a block.
    QTest::newRow("zero-length interval, code 1: event") << 1 << Intervals{{5, 5}, {20, 29}} << int(Condition::Event);
    QTest::newRow("zero-length interval, code 2: block") << 2 << Intervals{{5, 5}, {20, 29}} << int(Condition::Block);
    QTest::newRow("code 1 without zero-length interval") << 1 << Intervals{{5, 6}, {20, 29}} << int(Condition::Block);
    QTest::newRow("no intervals") << 1 << Intervals{} << int(Condition::Block);
}

void TestProtocol::eventOrBlock()
{
    QFETCH(int, timeResolution);
    QFETCH(Intervals, intervals);
    QFETCH(int, type);
    morvane::ProtocolData prt;
    prt.experimentName = "Exp\u00E9"; // Latin-1 text
    prt.timeResolution = timeResolution;
    prt.conditions = {condition("Baseline", {{1, 4}}), condition("Probe", intervals)};
    Subject s;
    s.setPlugin(&m_plugin);
    QVERIFY(m_plugin.linkProtoFile(&s, writePrt(prt)));
    const Subject::Protocol p = s.protocol();
    QCOMPARE(p.name, QString("Exp\u00E9"));
    QCOMPARE(p.timeResolution, timeResolution);
    QCOMPARE(p.numberOfConditions, 2);
    const Condition probe = p.conditions.value(1);
    QCOMPARE(probe.name, QString("Probe"));
    QCOMPARE(probe.index, 1);
    QCOMPARE(probe.numberOfIntervals, int(intervals.size()));
    QCOMPARE(probe.intervals, intervals);
    QCOMPARE(int(probe.type), type);
    QCOMPARE(p.hasEvents, type == int(Condition::Event));
    QCOMPARE(p.conditions.value(0).type, Condition::Block);
    // Onsets: 1 from the baseline plus one per probe interval.
    QCOMPARE(p.conditionOfOnset.size(), 1 + int(intervals.size()));
    // The baseline's start 1 never equals 5 or 20, which is why the onset count above is exact;
    // each probe start must carry the row's type.
    for (const auto& i : intervals)
        QCOMPARE(p.typeOfOnset.value(i.first), Condition::Type(type));
}

void TestProtocol::sharedOnsetNamesTheHigherIndex()
{
    morvane::ProtocolData prt;
    prt.timeResolution = 1;
    // A and B both start at 10, so the onset maps hold three keys (10, 30 and 50) rather than
    // four. Onset 10 goes to B, index 1, over A, index 0. It also takes B's event type, because
    // B's interval {10, 10} has zero length at resolution 1.
    prt.conditions = {condition("A", {{10, 19}, {30, 39}}), condition("B", {{10, 10}}), condition("C", {{50, 59}})};
    Subject s;
    s.setPlugin(&m_plugin);
    QVERIFY(m_plugin.linkProtoFile(&s, writePrt(prt)));
    const Subject::Protocol p = s.protocol();
    QCOMPARE(p.conditionOfOnset.value(10), 1);
    QCOMPARE(p.nameOfOnset.value(10), QString("B"));
    QCOMPARE(p.typeOfOnset.value(10), Condition::Event);
    QCOMPARE(p.conditionOfOnset.keys(), QList<int>({10, 30, 50}));
}

void TestProtocol::linkedProtocolFromTheVtcHeader()
{
    morvane::ProtocolData prt;
    prt.experimentName = "Linked";
    prt.conditions = {condition("Task", {{3, 8}})};
    const QString prtPath = writePrt(prt);
    // Stored relative to the VTC's folder; the host resolves it there.
    Subject s = subjectWithVtc(QFileInfo(prtPath).fileName());
    QVERIFY(s.checkAndLinkProto());
    QVERIFY(s.hasLinkedProtoFile());
    QVERIFY(s.hasProtoFile());
    // Both prt() and linkedProtosFile return the bare file name as stored in the header, not a
    // resolved path.
    QCOMPARE(s.prt(), QFileInfo(prtPath).fileName());
    QCOMPARE(m_plugin.linkedProtosFile(&s), QFileInfo(prtPath).fileName());
    QCOMPARE(s.protocol().name, QString("Linked"));
    QCOMPARE(s.protocol().conditions.value(0).intervals, (Intervals{{3, 8}}));
}

void TestProtocol::vtcWithoutLinkedProtocolIsSilent()
{
    Subject s = subjectWithVtc(QString());
    HostWorkspace::instance().clearLog();
    // An empty linkedProtocol field leaves nothing to link: the call returns false, both flags
    // stay false, and neither the plug-in nor the host writes a log entry.
    QVERIFY(!s.checkAndLinkProto());
    QVERIFY(!s.hasLinkedProtoFile());
    QVERIFY(!s.hasProtoFile());
    QVERIFY(HostWorkspace::instance().logEntries().isEmpty());
}

void TestProtocol::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("pluginMessage"); // empty: the plug-in says nothing
    QTest::addColumn<bool>("hostMessage");
    // Files the caller chooses are expected to fail inside the host, which logs the failure.
    // Linked reads add the plug-in's retry line. A refused header comes from the replaced entry
    // point, so the host logs nothing.
    QTest::newRow("chosen file missing") << "missing"
                                         << "" << true;
    QTest::newRow("chosen file malformed") << "malformed"
                                           << "" << true;
    QTest::newRow("linked protocol malformed") << "linkedmalformed"
                                               << "Plugin> Trouble with PRT file. Please retry." << true;
    QTest::newRow("linked VTC missing") << "vtcmissing"
                                        << "Plugin> Failed to load VTC file. Please retry." << true;
    QTest::newRow("protocol header refused") << "header"
                                             << "Plugin> Trouble with PRT file. Please retry." << false;
}

void TestProtocol::failures()
{
    QFETCH(QString, failure);
    QFETCH(QString, pluginMessage);
    QFETCH(bool, hostMessage);
    // A subject that already has a protocol keeps it when a later read fails.
    morvane::ProtocolData first;
    first.experimentName = "First";
    first.conditions = {condition("Old", {{1, 2}})};
    Subject s;
    s.setPlugin(&m_plugin);
    QVERIFY(m_plugin.linkProtoFile(&s, writePrt(first)));

    const QString malformed = m_dir.filePath("bad.prt");
    {
        QFile f(malformed);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file declares two conditions and three intervals but ends after one interval line,
        // so any parse of it must fail partway through.
        f.write("PRT-SIM 1\nExperiment X\nTimeResolution 1\nConditions 2\n\nCondition A\nIntervals 3\n1 2\n");
    }
    // The log is cleared after the first, successful load so only the failing call's messages are
    // counted.
    HostWorkspace::instance().clearLog();
    bool ok = true;
    if (failure == "missing") {
        ok = m_plugin.linkProtoFile(&s, m_dir.filePath("nothing.prt"));
    } else if (failure == "malformed") {
        ok = m_plugin.linkProtoFile(&s, malformed);
    } else if (failure == "linkedmalformed") {
        // The VTC's header names bad.prt by its full path, so the linked read reaches the
        // malformed file.
        s.setVTC(writeVtc(malformed));
        ok = m_plugin.parseLinkedPRT(&s);
    } else if (failure == "vtcmissing") {
        s.setVTC(m_dir.filePath("nothing.vtc"));
        ok = m_plugin.parseLinkedPRT(&s);
    } else if (failure == "header") {
        // The replacement answers every header request with 0, and guard holds the replacement for
        // the rest of this branch.
        auto guard = fixture::swapEntry(mv::mvGetProtocol, mv::GetProtocol([](void*) { return 0; }));
        ok = m_plugin.linkProtoFile(&s, writePrt(first));
    }
    QVERIFY(!ok);
    const QStringList log = HostWorkspace::instance().logEntries();
    // filter keeps every entry that contains the prefix, so comparing with a one-item list also
    // checks that the plug-in logged its line exactly once.
    if (pluginMessage.isEmpty())
        QVERIFY2(log.filter("Plugin>").isEmpty(), qPrintable(log.join('|')));
    else
        QCOMPARE(log.filter("Plugin>"), QStringList{pluginMessage});
    QCOMPARE(!log.filter("Host> ").isEmpty(), hostMessage);
    QCOMPARE(s.protocol().name, QString("First"));
    QCOMPARE(s.protocol().conditions.value(0).name, QString("Old"));
}

void TestProtocol::conditionMemoryOutlivesTheNextProtocol()
{
    morvane::ProtocolData prt;
    prt.conditions = {condition("A", {{4, 9}, {12, 15}})};
    QVERIFY(HostWorkspace::instance().loadProtocol(writePrt(prt)));
    unsigned char record[mv::ConditionRecordSize] = {};
    QVERIFY(mv::mvGetProtocolCondition(0, record));
    const int* starts = nullptr;
    // memcpy copies the pointer out of the byte buffer without an unaligned or type-punned read;
    // starts then points into memory the host owns.
    std::memcpy(&starts, record + 264, sizeof starts);
    // Loading another protocol must not free what the earlier record points to.
    prt.conditions = {condition("B", {{100, 200}})};
    // After the second load the earlier pointer must still read A's starts, 4 and 12, so the host
    // keeps the first arrays alive after it loads B.
    QVERIFY(HostWorkspace::instance().loadProtocol(writePrt(prt)));
    QCOMPARE(starts[0], 4);
    QCOMPARE(starts[1], 12);
}

void TestProtocol::unterminatedExperimentNameStaysInItsField()
{
    auto header = fixture::swapEntry(mv::mvGetProtocol, mv::GetProtocol([](void* h) {
                                         auto* bytes = static_cast<unsigned char*>(h);
                                         std::memset(bytes, 'E', 596); // no NUL anywhere
                                         const int32_t zero = 0, code = 2;
                                         std::memcpy(bytes, &zero, 4);
                                         std::memcpy(bytes + 568, &code, 4);
                                         return 1;
                                     }));
    morvane::ProtocolData prt;
    Subject s;
    s.setPlugin(&m_plugin);
    // An empty ProtocolData is enough here, because the header the plug-in reads comes from the
    // replaced entry point.
    QVERIFY(m_plugin.linkProtoFile(&s, writePrt(prt)));
    // The expected name is 568 - 265 = 303 copies of 'E'. The name must stop at offset 568, where
    // the code 2 was written, instead of running on through the rest of the buffer for lack of a
    // NUL.
    QCOMPARE(s.protocol().name, QString(568 - 265, 'E'));
    QCOMPARE(s.protocol().timeResolution, 2);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
