#pragma once

#include "morvaneplugininterface.h"

#include <QHash>
#include <QPointer>
#include <QString>

class Subject;
class Varnholt;

// The plug-in object the host creates. Besides start-up and execute(), it is the
// gateway through which the main dialog and every Subject reach the host.
class Varnholt_Plugin : public MorvanePluginInterface
{
public:
    Varnholt_Plugin();
    ~Varnholt_Plugin() override;

    bool execute() override;
    bool initPlugin() override;

    bool verifyVMR();
    bool verifyVOIResolution(const QString& path);
    void setCurrentVMRDocument(int documentId);
    void logMessage(const QString& text);

    // Subject data, read through the host.
    int numberOfVois(Subject* subject);
    bool loadSubject(Subject* subject);
    bool loadSubject_withVerboseLogging(Subject* subject);
    QHash<int, QString> fetchOpenVMRs();

    // Protocols, read through the host.
    QString linkedProtosFile(const Subject* subject) const;
    bool parseLinkedPRT(Subject* subject);
    bool linkProtoFile(Subject* subject, const QString& path);

    // The open main dialog, or null.
    Varnholt* dialog() const;

private:
    bool startUp();
    void openDialog();

    // Not owned: the dialog deletes itself on close and this pointer then clears.
    QPointer<QObject> m_dialog;
};

// Texts the plug-in reports under its own name.
namespace varnholt_info {
constexpr const char* PluginName = "Varnholt";
constexpr const char* PluginVersion = "";
constexpr const char* AuthorName = "Ilse Varnholt";
constexpr const char* AuthorMail = "ilse.varnholt@example.org";
constexpr const char* SupportSite = "https://varnholt.example.org/support";
} // namespace varnholt_info
