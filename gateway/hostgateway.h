#pragma once

// Everything the plug-in reads from or asks of the host, through the host's function
// table: subject data, protocols, documents and the log. Widget-free.

#include "model/subjectsource.h"

#include <QHash>
#include <QString>

class Subject;

class HostGateway : public SubjectSource
{
public:
    HostGateway() = default;
    ~HostGateway() override;

    bool verifyVMR();
    bool verifyVOIResolution(const QString& path);
    // Like verifyVOIResolution, but tells a file the host could not read from one at
    // the wrong resolution.
    enum class VoiCheck { Accepted, Unreadable, WrongResolution };
    VoiCheck checkVOI(const QString& path);
    // Brings the host's log pane forward, where the host wrote why it refused a file.
    void showLog();
    void setCurrentVMRDocument(int documentId);
    void logMessage(const QString& text);

    // Subject data, read through the host.
    int numberOfVois(Subject* subject) override;
    bool loadSubject(Subject* subject) override;
    bool loadSubject_withVerboseLogging(Subject* subject);
    QHash<int, QString> fetchOpenVMRs();

    // Protocols, read through the host.
    QString linkedProtosFile(const Subject* subject) const;
    bool parseLinkedPRT(Subject* subject) override;
    bool linkProtoFile(Subject* subject, const QString& path);
    // Links the subject's VTC through the host and reads its header; false, with the
    // reason in the host's log, when the host cannot read it or it holds no volumes.
    bool linkVTC(Subject* subject);
};
