// Plays the host: loads the built plug-in library with dlopen and drives it through
// createPlugin -> initPlugin -> execute, reading back what it logged and showed.

#include "hostworkspace.h"
#include "morvaneplugininterface.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <dlfcn.h>

namespace {

using CreateFn = MorvanePluginInterface* (*)();
using TextFn = const char* (*)();

// Collects the top-level widgets whose object name marks them as the plug-in's main dialog, for
// counting how many are open.
QList<QWidget*> mainDialogs()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Varnholt"))
            found << w;
    return found;
}

} // namespace

class TestPluginLifecycle : public QObject
{
    Q_OBJECT

private:
    void* m_library = nullptr;
    CreateFn m_create = nullptr;
    // Serves as a throwaway home directory and is removed when the test object is destroyed.
    QTemporaryDir m_home;
    morvane::HostWorkspace& ws() { return morvane::HostWorkspace::instance(); }

private slots:
    void initTestCase()
    {
        // The main dialog reads its ini file from $HOME: keep the developer's own out of the test.
        QVERIFY(m_home.isValid());
        // HOME is set before any plug-in code runs, so its first read already sees the temporary
        // directory.
        qputenv("HOME", m_home.path().toLocal8Bit());
        // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps
        // the library's symbols private, so each lookup must use this handle.
        m_library = dlopen(VARNHOLT_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_library, dlerror());
        m_create = reinterpret_cast<CreateFn>(dlsym(m_library, "createPlugin"));
        QVERIFY(m_create);
    }

    // The host workspace is a singleton; resetting it before each test clears documents, logs,
    // message boxes and version from the previous one.
    void init() { ws().reset(); }

    void descriptiveEntryPoints_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << "getPluginName"
                              << "Varnholt";
        QTest::newRow("description") << "getPluginDescription"
                                     << "";
        QTest::newRow("version") << "getPluginVersion"
                                 << "";
        QTest::newRow("script") << "getGUIScript"
                                << "";
    }
    void descriptiveEntryPoints()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        // Looks up the entry point by its name as a Latin-1 C string.
        auto fn = reinterpret_cast<TextFn>(dlsym(m_library, symbol.toLatin1().constData()));
        QVERIFY(fn);
        QCOMPARE(QString::fromUtf8(fn()), expected);
    }

    void authorIsItalic()
    {
        auto fn = reinterpret_cast<TextFn>(dlsym(m_library, "getAuthor"));
        QVERIFY(fn);
        const QString author = QString::fromUtf8(fn());
        // The two tags take 7 characters, so size > 7 requires some text between them.
        QVERIFY(author.startsWith("<i>") && author.endsWith("</i>") && author.size() > 7);
    }

    void hostVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<bool>("accepted");
        // The threshold is 2.8.0: any 2.7.x is refused whatever its patch number.
        QTest::newRow("2.7.9 refused") << 2 << 7 << 9 << false;
        QTest::newRow("2.7.0 refused") << 2 << 7 << 0 << false;
        QTest::newRow("1.99.0 refused") << 1 << 99 << 0 << false;
        QTest::newRow("2.8.0 accepted") << 2 << 8 << 0 << true;
        QTest::newRow("2.9.0 accepted") << 2 << 9 << 0 << true;
        QTest::newRow("3.0.0 accepted") << 3 << 0 << 0 << true;
    }
    void hostVersion()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(bool, accepted);
        ws().setVersion(major, minor, patch);
        // A suitable anatomical document is open, so only the version decides the result.
        ws().addVMR("anatomy.vmr");
        std::unique_ptr<MorvanePluginInterface> plugin(m_create());
        QCOMPARE(plugin->initPlugin(), accepted);
        if (accepted) {
            QVERIFY(ws().messageBoxes().isEmpty());
        } else {
            QCOMPARE(ws().messageBoxes(),
                     QStringList{"Can not execute this plugin - Morvane version 2.8 or higher required."});
            // A refusal stops before the banner, so neither the log pane nor any log entry
            // appears.
            QVERIFY(!ws().logPaneShown());
            QVERIFY(ws().logEntries().isEmpty());
        }
    }

    void anatomicalDocument_data()
    {
        QTest::addColumn<int>("dimZ"); // -1: no document open
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << -1
                              << "This plugin requires a VMR to operate. Make sure that a VMR is open and that its "
                                 "window is selected.";
        QTest::newRow("256x256x255")
            << 255 << "This plugin requires a VMR with \"256\" dimensions, preferentially a VMR in Talairach space.";
        QTest::newRow("256 cube") << 256 << "";
    }
    void anatomicalDocument()
    {
        QFETCH(int, dimZ);
        QFETCH(QString, message);
        // With -1 the workspace stays empty; otherwise the document is 256×256×dimZ, and only the
        // full 256 cube is accepted.
        if (dimZ > 0)
            ws().addVMR("anatomy.vmr", 256, 256, dimZ);
        std::unique_ptr<MorvanePluginInterface> plugin(m_create());
        QCOMPARE(plugin->initPlugin(), message.isEmpty());
        QCOMPARE(ws().messageBoxes(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void currentDocumentMustBeAnatomical()
    {
        ws().addVMR("anatomy.vmr");
        morvane::Document other;
        other.type = morvane::DocFMR;
        other.path = "run1.fmr";
        // A non-anatomical current document is refused even though an anatomical one is open.
        ws().addDocument(other); // becomes current
        std::unique_ptr<MorvanePluginInterface> plugin(m_create());
        QVERIFY(!plugin->initPlugin());
        QCOMPARE(ws().messageBoxes().size(), 1);
        QVERIFY(ws().messageBoxes().first().startsWith("This plugin requires a VMR to operate."));
    }

    void bannerLinesInOrder()
    {
        ws().addVMR("anatomy.vmr");
        std::unique_ptr<MorvanePluginInterface> plugin(m_create());
        QVERIFY(plugin->initPlugin());
        QVERIFY(ws().logPaneShown());
        const QStringList log = ws().logEntries();
        // Exactly three banner lines appear in this order; the second and third are checked by
        // prefix and suffix only.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0], QString("\n Starting Varnholt Plugin , using Lumetra"));
        QVERIFY(log[1].startsWith("\n* Please check our support website ("));
        QVERIFY(log[1].endsWith(") for frequent updates."));
        QVERIFY(log[2].startsWith("\n* For questions, suggestions and bugs please contact "));
        QVERIFY(log[2].contains(" <") && log[2].endsWith(">."));
    }

    void executeShowsOneDialogAndRebuildsAfterClose()
    {
        ws().addVMR("anatomy.vmr");
        std::unique_ptr<MorvanePluginInterface> plugin(m_create());
        QVERIFY(plugin->initPlugin());
        // Clearing the banner leaves only what execute logs.
        ws().clearLog();

        QVERIFY(plugin->execute());
        QCOMPARE(ws().logEntries(), QStringList{"Executing plugin..."});
        QCOMPARE(mainDialogs().size(), 1);
        QPointer<QWidget> first = mainDialogs().first();
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QString("Varnholt Plugin"));
        QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));

        // A second execute shows the existing dialog again instead of building another.
        QVERIFY(plugin->execute());
        QCOMPARE(mainDialogs().size(), 1);
        QCOMPARE(mainDialogs().first(), first.data());

        first->close();
        // WA_DeleteOnClose defers deletion, and QTRY_VERIFY runs the event loop until the QPointer
        // becomes null.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(mainDialogs().size(), 0);

        // After the dialog is closed, execute builds a new one.
        QVERIFY(plugin->execute());
        QCOMPARE(mainDialogs().size(), 1);
        QVERIFY(mainDialogs().first()->isVisible());
        mainDialogs().first()->close();
        QTRY_COMPARE(mainDialogs().size(), 0);
    }

    void deletingThePluginLeavesTheDialogOpen()
    {
        ws().addVMR("anatomy.vmr");
        std::unique_ptr<MorvanePluginInterface> plugin(m_create());
        QVERIFY(plugin->initPlugin());
        QVERIFY(plugin->execute());
        // Destroying the plug-in object leaves its dialog open. The test closes the dialog itself
        // so it does not reach the next test.
        plugin.reset();
        QCOMPARE(mainDialogs().size(), 1);
        QPointer<QWidget> dialog = mainDialogs().first();
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
    }
};

// The tests create widgets, so they need a full QApplication, unlike the GUI-less main of the
// model tests.
QTEST_MAIN(TestPluginLifecycle)
#include "tst_pluginlifecycle.moc"
