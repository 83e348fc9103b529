#pragma once

#include "hostdata.h"
#include "hostexport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace morvane {

// Document type codes as the host reports them.
enum DocumentType { DocFMR = 1, DocDMR = 2, DocVMR = 3, DocOther = 9 };

struct Document
{
    int type = DocVMR;
    QString path; // file the document was opened from (or a made-up name)
    int dims[3] = {0, 0, 0};
    std::shared_ptr<VtcData> vtc; // time course linked to this anatomical document
};

// The simulated host's state. Tests program it directly; the host app fills it from
// files. Everything runs on the GUI thread, as the real host's API does.
class MORVANEHOST_EXPORT HostWorkspace
{
public:
    static HostWorkspace& instance();

    // Back to an empty workspace with version 3.0.0 and no callbacks.
    void reset();

    void setVersion(int major, int minor, int patch);
    int versionMajor() const { return m_version[0]; }
    int versionMinor() const { return m_version[1]; }
    int versionPatch() const { return m_version[2]; }

    // Adds a document; its ID is its workspace index. The new document becomes current.
    int addDocument(const Document& doc);
    int addVMR(const QString& path, int dimX = 256, int dimY = 256, int dimZ = 256);
    // Reads an anatomical document's header from disk (see docs/file-formats.md); -1 on failure.
    int openVMR(const QString& path);
    int documentCount() const { return static_cast<int>(m_documents.size()); }
    const Document* document(int index) const;
    bool setCurrentDocument(int index);
    int currentDocument() const { return m_current; }

    // Log pane and message boxes: recorded for tests, forwarded to the app's callbacks.
    void appendLog(const QString& text);
    QString logText() const { return m_log.join(QString()); }
    QStringList logEntries() const { return m_log; }
    void clearLog() { m_log.clear(); }
    void showLogPane();
    bool logPaneShown() const { return m_logPaneShown; }
    void messageBox(const QString& text);
    QStringList messageBoxes() const { return m_messageBoxes; }

    // Data documents. The file-based calls log a "Host> " line and return false on failure.
    bool linkVTC(const QString& path); // to the current document; loads its linked protocol
    bool loadVOIs(const QString& path);
    bool loadProtocol(const QString& path);
    // Direct programming for tests.
    bool attachVTC(int document, std::shared_ptr<VtcData> vtc);
    void setVOIs(std::shared_ptr<VoiSet> vois) { m_vois = std::move(vois); }
    void setProtocol(std::shared_ptr<ProtocolData> protocol);
    std::shared_ptr<VtcData> currentVTC() const;
    std::shared_ptr<VoiSet> currentVOIs() const { return m_vois; }
    std::shared_ptr<ProtocolData> currentProtocol() const { return m_protocol; }

    std::function<void(const QString&)> onLog;
    std::function<void(const QString&)> onMessageBox;
    std::function<void()> onShowLogPane;

private:
    HostWorkspace() = default;

    int m_version[3] = {3, 0, 0};
    std::vector<Document> m_documents;
    int m_current = -1;
    QStringList m_log;
    QStringList m_messageBoxes;
    bool m_logPaneShown = false;
    std::shared_ptr<VoiSet> m_vois;
    std::shared_ptr<ProtocolData> m_protocol;
    // Condition records hand out pointers into protocol data: keep every protocol
    // alive until reset so that a record read earlier never dangles.
    std::vector<std::shared_ptr<ProtocolData>> m_protocolsSeen;
};

} // namespace morvane
