// Settings from the ini file under a test HOME: log file and dump folder switches.

#include "infra/registry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Slots run in declared order against the process-wide Registry singleton; each writes a fresh ini
// and calls load() again, and the order matters because an installed log handler stays for the
// rest of the process.
class TestRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Folder under the temporary HOME that receives log and dump output for the tests.
    QString m_work;

    // Deletes the old file first so keys from an earlier test cannot survive into this one; the
    // sync and status check make sure the file is on disk before load() reads it.
    void writeIni(const QVariantMap& values)
    {
        const QString path = Registry::settingsFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        QCOMPARE(ini.status(), QSettings::NoError);
    }

    // Reads this session's log, named by the start stamp; a missing file gives an empty list, and
    // the empty piece after the final newline is dropped so the count equals the number of lines.
    QStringList logLines(const QString& dir)
    {
        QFile file(dir + "/log_" + Registry::startStamp() + ".txt");
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME must be set before any Registry path is built, so that the settings path resolves
        // inside the temporary folder, as stampFormat checks.
        qputenv("HOME", m_home.path().toLocal8Bit());
        m_work = m_home.path() + "/work";
        QVERIFY(QDir().mkpath(m_work));
    }

    void stampFormat()
    {
        // The stamp is eight digits, an underscore and six digits.
        QVERIFY(QRegularExpression("^\\d{8}_\\d{6}$").match(Registry::startStamp()).hasMatch());
        QCOMPARE(Registry::settingsFilePath(),
                 m_home.path() + "/Documents/MorvaneExtensions/Plugins_64/varnholt_plugin.ini");
    }

    void withoutIniEverythingIsOff()
    {
        // With no ini at all, every switch reads false.
        QFile::remove(Registry::settingsFilePath());
        Registry::instance().load();
        QVERIFY(!Registry::instance().plugin_verbose_logging());
        QVERIFY(!Registry::instance().lumetra_dump_all());
        QVERIFY(!Registry::instance().plugin_dev());
    }

    // Must run before a handler is installed: the handler is process-wide and stays.
    void missingLogFolderInstallsNothing()
    {
        const QString missing = m_work + "/no-such-folder";
        // Verbose logging is asked for, but its folder does not exist: the switch must stay off
        // while the configured folder is still reported.
        writeIni({{"plugin/verbose_logging", true}, {"plugin/log_dir", missing}});
        Registry::instance().load();
        QVERIFY(!Registry::instance().plugin_verbose_logging());
        QCOMPARE(Registry::instance().plugin_log_dir(), missing);
        // This message must neither create the folder nor start a log file.
        qDebug("not logged");
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(Registry::logFileName().isEmpty());
    }

    void messagesAppendToOneFileAcrossDialogs()
    {
        const QString logs = m_work + "/logs";
        QVERIFY(QDir().mkpath(logs));
        writeIni({{"plugin/verbose_logging", true}, {"plugin/log_dir", logs}});
        Registry::instance().load();
        QVERIFY(Registry::instance().plugin_verbose_logging());
        // The log file name joins the configured folder, "log_", the start stamp and ".txt".
        QCOMPARE(Registry::logFileName(), logs + "/log_" + Registry::startStamp() + ".txt");

        qDebug("first");
        qDebug("second");
        QStringList lines = logLines(logs);
        QCOMPARE(lines.size(), 2);
        // Each line is the message, a space, three tabs, a space, then the source location in
        // parentheses.
        QVERIFY2(lines[0].startsWith("first \t\t\t ("), qPrintable(lines[0]));
        QVERIFY(lines[0].contains("tst_registry.cpp:"));
        QVERIFY(lines[0].endsWith(")"));
        QVERIFY(lines[1].startsWith("second \t\t\t ("));

        // A later main dialog while the library stays loaded keeps the same file.
        Registry::instance().load();
        // qInfo lines carry an "Info: " prefix; the fourth line is expected empty, so the
        // warning's text must not appear in the file.
        qInfo("third");
        qWarning("dropped");
        lines = logLines(logs);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[2].startsWith("Info: third ("), qPrintable(lines[2]));
        QCOMPARE(lines[3], QString());
        // Reloading did not start a second file in the folder.
        QCOMPARE(QDir(logs).entryList(QDir::Files).size(), 1);
    }

    void dumpFolderIsCreatedOncePerSession()
    {
        const QString out = m_work + "/dumps";
        QVERIFY(QDir().mkpath(out));
        writeIni({{"lumetra/dump_all", true}, {"lumetra/dump_output_dir", out}});
        Registry::instance().load();
        QVERIFY(Registry::instance().lumetra_dump_all());
        // load() creates a folder named "dump_" plus the start stamp inside the configured
        // directory and reports its absolute path.
        const QString expected = QDir(out).absoluteFilePath("dump_" + Registry::startStamp());
        QCOMPARE(Registry::instance().lumetra_dump_edir(), expected);
        QVERIFY(QFileInfo(expected).isDir());

        // The second dialog of the same session finds the folder taken and does not mix runs.
        Registry::instance().load();
        // Because the stamped folder already exists, dumping is switched off and the path cleared.
        QVERIFY(!Registry::instance().lumetra_dump_all());
        QVERIFY(Registry::instance().lumetra_dump_edir().isEmpty());
    }

    void unusableDumpFolderSwitchesDumpingOff()
    {
        // A plain file where a folder is needed makes creating "plain-file/sub" fail.
        QFile blocker(m_work + "/plain-file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        writeIni({{"lumetra/dump_all", true}, {"lumetra/dump_output_dir", m_work + "/plain-file/sub"}});
        Registry::instance().load();
        QVERIFY(!Registry::instance().lumetra_dump_all());
        QVERIFY(Registry::instance().lumetra_dump_edir().isEmpty());
    }
};

// No GUI application object is needed for these tests.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
