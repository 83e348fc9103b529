/*
 * Keeps the simulated host's one workspace: a list of documents with a current index, a record of
 * log lines and message boxes that are passed on to optional callbacks, and the current region set
 * and protocol. Documents enter through addDocument, either directly, through addVMR, or through
 * openVMR after its header parses, and each new document becomes current. linkVTC attaches a time
 * course read from file to the current anatomical document and may load the protocol it names
 * through loadProtocol. That path goes through setProtocol, so every protocol is kept until reset.
 * File failures become "Host> " log lines rather than exceptions.
 */
#include "hostworkspace.h"

#include "hostfiles.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QTextStream>

namespace morvane {

HostWorkspace& HostWorkspace::instance()
{
    // Built on first call; the constructor is private, so reset() is the only way to return to an
    // empty state.
    static HostWorkspace workspace;
    return workspace;
}

void HostWorkspace::reset()
{
    // The same values as the member initializers, so a reset workspace matches a freshly built
    // one.
    m_version[0] = 3;
    m_version[1] = 0;
    m_version[2] = 0;
    m_documents.clear();
    m_current = -1;
    m_log.clear();
    m_messageBoxes.clear();
    m_logPaneShown = false;
    m_vois.reset();
    m_protocol.reset();
    m_protocolsSeen.clear();
    // Callbacks are dropped so that later log or message calls cannot reach an app that registered
    // earlier.
    onLog = nullptr;
    onMessageBox = nullptr;
    onShowLogPane = nullptr;
}

void HostWorkspace::setVersion(int major, int minor, int patch)
{
    m_version[0] = major;
    m_version[1] = minor;
    m_version[2] = patch;
}

int HostWorkspace::addDocument(const Document& doc)
{
    m_documents.push_back(doc);
    // The index of the new entry, which is also its ID. For example, the third document added gets
    // 2.
    m_current = documentCount() - 1;
    return m_current;
}

int HostWorkspace::addVMR(const QString& path, int dimX, int dimY, int dimZ)
{
    Document doc;
    doc.type = DocVMR;
    doc.path = path;
    doc.dims[0] = dimX;
    doc.dims[1] = dimY;
    doc.dims[2] = dimZ;
    return addDocument(doc);
}

int HostWorkspace::openVMR(const QString& path)
{
    // Anatomical header: a text line "VMR <dimX> <dimY> <dimZ>"; voxel data may follow.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        appendLog(QStringLiteral("\nHost> Cannot open anatomical document %1").arg(path));
        return -1;
    }
    // simplified() trims the newline and collapses runs of whitespace, so "VMR  256 256\t128\n"
    // splits into exactly four words.
    const QList<QByteArray> words = file.readLine(256).simplified().split(' ');
    bool ok[3] = {false, false, false};
    int dims[3] = {0, 0, 0};
    // The ok flags stay false unless the line has exactly four words led by "VMR", so any other
    // shape falls into the failure branch.
    if (words.size() == 4 && words[0] == "VMR") {
        for (int i = 0; i < 3; ++i)
            dims[i] = words[i + 1].toInt(&ok[i]);
    }
    // Rejects numbers that parse but are not positive, e.g. "VMR 256 0 256".
    if (!(ok[0] && ok[1] && ok[2]) || dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) {
        appendLog(QStringLiteral("\nHost> Not an anatomical document: %1").arg(path));
        return -1;
    }
    return addVMR(path, dims[0], dims[1], dims[2]);
}

const Document* HostWorkspace::document(int index) const
{
    // The single bounds check; setCurrentDocument and attachVTC rely on its null result.
    if (index < 0 || index >= documentCount())
        return nullptr;
    return &m_documents[static_cast<size_t>(index)];
}

bool HostWorkspace::setCurrentDocument(int index)
{
    if (!document(index))
        return false;
    // Only a valid index changes the current document, so it stays -1 until a document exists.
    m_current = index;
    return true;
}

void HostWorkspace::appendLog(const QString& text)
{
    // Stored before the callback, so the entry is recorded whether or not onLog is set.
    m_log.append(text);
    if (onLog)
        onLog(text);
}

void HostWorkspace::showLogPane()
{
    m_logPaneShown = true;
    if (onShowLogPane)
        onShowLogPane();
}

void HostWorkspace::messageBox(const QString& text)
{
    m_messageBoxes.append(text);
    if (onMessageBox)
        onMessageBox(text);
}

bool HostWorkspace::linkVTC(const QString& path)
{
    const Document* doc = document(m_current);
    if (!doc || doc->type != DocVMR) {
        appendLog(QStringLiteral("\nHost> No anatomical document to link %1 to").arg(path));
        return false;
    }
    QString error;
    // On a read failure the document keeps any time course it already had.
    std::shared_ptr<VtcData> vtc = readVtcFile(path, &error);
    if (!vtc) {
        appendLog(QStringLiteral("\nHost> %1").arg(error));
        return false;
    }
    // Written through the vector, because doc is a const pointer.
    m_documents[static_cast<size_t>(m_current)].vtc = vtc;
    if (!vtc->linkedProtocol.isEmpty()) {
        // A time course that names its protocol brings it along, as the real host does.
        const QFileInfo prt(vtc->linkedProtocol);
        // A relative name is resolved against the time course's folder, e.g. "run1.prt" with
        // "/data/s1/run1.vtc" gives "/data/s1/run1.prt".
        const QString prtPath =
            prt.isAbsolute() ? prt.filePath() : QFileInfo(path).absoluteDir().filePath(vtc->linkedProtocol);
        // A linked protocol that cannot be read must not leave an earlier subject's
        // protocol current, or it would be taken for this one's.
        if (!loadProtocol(prtPath))
            m_protocol.reset();
    }
    // Still succeeds when the linked protocol fails to load; that failure shows only as a log line
    // and a cleared protocol.
    return true;
}

bool HostWorkspace::loadVOIs(const QString& path)
{
    QString error;
    std::shared_ptr<VoiSet> vois = readVoiFile(path, &error);
    if (!vois) {
        appendLog(QStringLiteral("\nHost> %1").arg(error));
        return false;
    }
    // The previous set is replaced only when the read succeeds.
    m_vois = vois;
    return true;
}

bool HostWorkspace::loadProtocol(const QString& path)
{
    QString error;
    std::shared_ptr<ProtocolData> protocol = readPrtFile(path, &error);
    if (!protocol) {
        appendLog(QStringLiteral("\nHost> %1").arg(error));
        return false;
    }
    // Goes through setProtocol so the protocol is also kept in m_protocolsSeen.
    setProtocol(protocol);
    return true;
}

bool HostWorkspace::attachVTC(int index, std::shared_ptr<VtcData> vtc)
{
    if (!document(index))
        return false;
    // A null pointer detaches the document's time course.
    m_documents[static_cast<size_t>(index)].vtc = std::move(vtc);
    return true;
}

void HostWorkspace::setProtocol(std::shared_ptr<ProtocolData> protocol)
{
    m_protocol = protocol;
    // A null protocol clears the current one without being recorded. Setting the same protocol
    // twice records it twice.
    if (protocol)
        m_protocolsSeen.push_back(std::move(protocol));
}

std::shared_ptr<VtcData> HostWorkspace::currentVTC() const
{
    const Document* doc = document(m_current);
    // Null when there is no current document or it has no linked time course.
    return doc ? doc->vtc : nullptr;
}

} // namespace morvane
