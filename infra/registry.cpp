#include "registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace {

// Taken when the library is loaded so that the log file and the dump folder of one
// session share a name, however many main dialogs are opened.
const QString g_startStamp = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyy_hhmmss"));

// Read by the handler on any thread; written only by load() on the GUI thread.
QString g_logFileName;

bool folderIsWritable(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isWritable();
}

} // namespace

Registry& Registry::instance()
{
    // Never destroyed: the log handler may still run while static destructors do.
    static Registry* registry = new Registry;
    return *registry;
}

QString Registry::startStamp()
{
    return g_startStamp;
}

QString Registry::logFileName()
{
    return g_logFileName;
}

QString Registry::settingsFilePath(const QString& home)
{
    const QString base = home.isEmpty() ? QDir::homePath() : home;
    return base + QStringLiteral("/Documents/MorvaneExtensions/Plugins_64/varnholt_plugin.ini");
}

void Registry::load()
{
    m_pluginDev = false;
    m_verboseLogging = false;
    m_dumpAll = false;
    m_dumpEdir.clear();

    const QString path = settingsFilePath();
    const QFileInfo file(path);
    if (!file.exists() || !file.isReadable())
        return;

    QSettings settings(path, QSettings::IniFormat);
    m_verboseLogging = settings.value(QStringLiteral("plugin/verbose_logging"), false).toBool();
    m_logDir = settings.value(QStringLiteral("plugin/log_dir")).toString();
    m_dumpAll = settings.value(QStringLiteral("lumetra/dump_all"), false).toBool();
    m_dumpDir = settings.value(QStringLiteral("lumetra/dump_output_dir")).toString();

    if (m_dumpAll) {
        // A folder that does not exist yet can be accepted when its parent lets us create it.
        const QFileInfo out(m_dumpDir);
        const bool usable = !m_dumpDir.isEmpty() && (out.exists() || out.isWritable());
        if (!usable) {
            m_dumpAll = false;
        } else {
            const QString folder = QDir(m_dumpDir).absoluteFilePath(QStringLiteral("dump_") + g_startStamp);
            if (QFileInfo::exists(folder) || !QDir().mkpath(folder)) {
                // An existing folder belongs to an earlier dialog of this session: never mix runs.
                m_dumpAll = false;
            } else {
                m_dumpEdir = folder;
            }
        }
    }

    if (m_verboseLogging) {
        if (m_logDir.isEmpty() || !folderIsWritable(m_logDir)) {
            m_verboseLogging = false;
        } else {
            g_logFileName = m_logDir + QStringLiteral("/log_") + g_startStamp + QStringLiteral(".txt");
            if (!m_pluginDev)
                qInstallMessageHandler(save_to_file);
        }
    }
}

void save_to_file(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    const QByteArray local = msg.toLocal8Bit();
    const QString text = QString::fromLocal8Bit(local);
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    const QString function = QString::fromUtf8(context.function ? context.function : "");

    QString line;
    switch (type) {
    case QtDebugMsg:
        line = QStringLiteral("%1 \t\t\t (%2:%3, %4)").arg(text, file).arg(context.line).arg(function);
        break;
    case QtInfoMsg:
        line = QStringLiteral("Info: %1 (%2:%3, %4)").arg(text, file).arg(context.line).arg(function);
        break;
    default:
        // Warnings and worse leave only a line break: they are reported elsewhere.
        break;
    }

    QFile out(g_logFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(&out);
    stream << line << '\n';
}
