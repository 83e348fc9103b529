#pragma once

#include <QString>
#include <QtGlobal>

// Process-wide diagnostic switches read from the user's ini file: a log file that
// receives every Qt message, and a folder for intermediate matrices. Nothing else
// is configurable and nothing is written back.
class Registry
{
public:
    static Registry& instance();

    // Re-reads the ini file; run by every new main dialog.
    void load();
    // The ini file location under the given home folder (QDir::homePath() by default).
    static QString settingsFilePath(const QString& home = QString());

    bool plugin_dev() const { return m_pluginDev; }
    bool plugin_verbose_logging() const { return m_verboseLogging; }
    QString plugin_log_dir() const { return m_logDir; }
    bool lumetra_dump_all() const { return m_dumpAll; }
    QString lumetra_dump_dir() const { return m_dumpDir; }
    QString lumetra_dump_edir() const { return m_dumpEdir; }

    // Stamp "ddMMyyyy_hhmmss" taken once when the library is loaded.
    static QString startStamp();
    // File that save_to_file appends to; empty until verbose logging is switched on.
    static QString logFileName();

private:
    Registry() = default;

    bool m_pluginDev = false;
    bool m_verboseLogging = false;
    QString m_logDir;
    bool m_dumpAll = false;
    QString m_dumpDir;
    QString m_dumpEdir;
};

// Qt message handler that appends debug and info messages to the log file.
void save_to_file(QtMsgType type, const QMessageLogContext& context, const QString& msg);
