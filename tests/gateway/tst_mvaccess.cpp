// The host table against the full simulated host linked into this process.

#include "gateway/mvaccess.h"
#include "hostworkspace.h"

#include <QtTest>

// Every slot calls InitMVAccess itself before it uses an entry point, so the slots pass in any
// order and a repeated call is part of what is tested.
class TestMvAccess : public QObject
{
    Q_OBJECT

private slots:
    void resolvesEveryCalledEntryPoint()
    {
        QVERIFY(InitMVAccess());
        // The pointers are cast to void* only so that one loop can test them all against null;
        // nothing is ever called through this array.
        const void* table[] = {reinterpret_cast<void*>(mv::mvGetVersionOfMorvane),
                               reinterpret_cast<void*>(mv::mvShowLogPane),
                               reinterpret_cast<void*>(mv::mvLogText),
                               reinterpret_cast<void*>(mv::mvMessageBox),
                               reinterpret_cast<void*>(mv::mvGetCurrentVMR),
                               reinterpret_cast<void*>(mv::mvGetNumberOfDocsInWorkspace),
                               reinterpret_cast<void*>(mv::mvGetDocumentType),
                               reinterpret_cast<void*>(mv::mvGetDocumentTypeName),
                               reinterpret_cast<void*>(mv::mvSetAsCurrentDocument),
                               reinterpret_cast<void*>(mv::mvGetIDOfCurrentDocument),
                               reinterpret_cast<void*>(mv::mvGetMainHeaderOfCurrentVMR),
                               reinterpret_cast<void*>(mv::mvLinkVTCToCurrentVMR),
                               reinterpret_cast<void*>(mv::mvGetHeaderOfVTCOfCurrentVMR),
                               reinterpret_cast<void*>(mv::mvGetVTCFloatDataOfCurrentVMR),
                               reinterpret_cast<void*>(mv::mvGetVTCIntDataOfCurrentVMR),
                               reinterpret_cast<void*>(mv::mvLoadVOIs),
                               reinterpret_cast<void*>(mv::mvGetVOIs),
                               reinterpret_cast<void*>(mv::mvGetVOI),
                               reinterpret_cast<void*>(mv::mvLoadProtocol),
                               reinterpret_cast<void*>(mv::mvGetProtocol),
                               reinterpret_cast<void*>(mv::mvGetProtocolCondition)};
        // The count fixes the length of the list, so an entry point added to or dropped from the
        // table must also be added to or dropped from this list.
        QCOMPARE(int(sizeof table / sizeof table[0]), 21);
        for (const void* p : table)
            QVERIFY(p);
    }

    void secondCallResolvesAgain()
    {
        QVERIFY(InitMVAccess());
        QVERIFY(InitMVAccess());
        // The workspace is one object for the whole process, so it is reset before the log is
        // read; otherwise text from an earlier slot could come before "hello".
        morvane::HostWorkspace::instance().reset();
        mv::mvLogText("hello");
        QCOMPARE(morvane::HostWorkspace::instance().logText(), QString("hello"));
    }

    void documentIdsAreWorkspaceIndices()
    {
        QVERIFY(InitMVAccess());
        morvane::HostWorkspace& ws = morvane::HostWorkspace::instance();
        ws.reset();
        // Documents are added in order: a VMR at index 0, an FMR at index 1 and a VMR at index 2.
        // A document's ID is its index.
        ws.addVMR("/data/a.vmr");
        morvane::Document fmr;
        fmr.type = morvane::DocFMR;
        ws.addDocument(fmr);
        ws.addVMR("/data/b.vmr");
        QCOMPARE(mv::mvGetNumberOfDocsInWorkspace(), 3);
        QVERIFY(mv::mvSetAsCurrentDocument(2));
        QCOMPARE(mv::mvGetIDOfCurrentDocument(), 2);
        // Index 1 holds the FMR and reports type 1; index 2 holds the VMR and reports type 3.
        QCOMPARE(mv::mvGetDocumentType(1), 1);
        QCOMPARE(mv::mvGetDocumentType(2), 3);
        char header[mv::VmrMainHeaderSize];
        // The buffer is sized by VmrMainHeaderSize. The test expects it to start with the current
        // VMR's path as a NUL-terminated string, which fromUtf8 reads up to the first NUL.
        QVERIFY(mv::mvGetMainHeaderOfCurrentVMR(header));
        QCOMPARE(QString::fromUtf8(header), QString("/data/b.vmr"));
        // With three documents the valid IDs run from 0 to 2, so 3 is refused and document 2 stays
        // current.
        QVERIFY(!mv::mvSetAsCurrentDocument(3));
        QCOMPARE(mv::mvGetIDOfCurrentDocument(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMvAccess)
#include "tst_mvaccess.moc"
