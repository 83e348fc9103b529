// A host process that exports only part of the table: the plug-in must refuse to start
// rather than keep null pointers it would later call.

#include "gateway/mvaccess.h"

#include <QtTest>

#define HOST_EXPORT extern "C" __attribute__((visibility("default")))

HOST_EXPORT int mvGetVersionOfMorvane(int* a, int* b, int* c)
{
    *a = 3;
    *b = 0;
    *c = 0;
    return 1;
}
HOST_EXPORT void mvLogText(const char*) {}
HOST_EXPORT void mvMessageBox(const char*) {}
// A name the plug-in does not call: its absence must not matter, its presence must not help.
HOST_EXPORT int mvShowLogTab()
{
    return 1;
}

class TestMvAccessPartial : public QObject
{
    Q_OBJECT

private slots:
    void missingCalledEntryPointsFailAndAreNamed()
    {
        QString warning;
        static QString* sink = &warning;
        auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtWarningMsg)
                *sink += msg;
        });
        const bool ok = InitMVAccess();
        qInstallMessageHandler(previous);
        QVERIFY(!ok);
        QVERIFY(mv::mvGetVersionOfMorvane);
        QVERIFY(mv::mvLogText);
        QVERIFY(!mv::mvGetVOI);
        QVERIFY2(warning.contains("mvGetVOI") && warning.contains("mvShowLogPane"), qPrintable(warning));
        QVERIFY2(!warning.contains("mvLogText") && !warning.contains("mvShowLogTab"), qPrintable(warning));
    }
};

QTEST_GUILESS_MAIN(TestMvAccessPartial)
#include "tst_mvaccess_partial.moc"
