// A process that is not the host at all: no version entry point, no table.

#include "gateway/mvaccess.h"

#include <QtTest>

class TestMvAccessNone : public QObject
{
    Q_OBJECT

private slots:
    void noVersionEntryPointFails()
    {
        QVERIFY(!InitMVAccess());
        QVERIFY(!mv::mvGetVersionOfMorvane);
        QVERIFY(!mv::mvLogText);
    }
};

QTEST_GUILESS_MAIN(TestMvAccessNone)
#include "tst_mvaccess_none.moc"
