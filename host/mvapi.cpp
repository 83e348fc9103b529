// The host's C entry points, serving the workspace as the host's byte records.
// Record layouts: little-endian int32/float32 fields at fixed offsets (docs/file-formats.md).

#include "hostworkspace.h"
#include "morvane_api.h"

#include <QByteArray>

#include <cstring>

using morvane::HostWorkspace;

namespace {

// Every entry point reaches the single workspace through this accessor.
HostWorkspace& ws()
{
    return HostWorkspace::instance();
}

void putInt(void* record, int offset, int32_t value)
{
    // memcpy writes exactly 4 bytes at any offset, with no alignment needed at the destination.
    std::memcpy(static_cast<char*>(record) + offset, &value, 4);
}

void putFloat(void* record, int offset, float value)
{
    std::memcpy(static_cast<char*>(record) + offset, &value, 4);
}

void putPointer(void* record, int offset, const void* value)
{
    // Copies the pointer's own bytes (sizeof a pointer). The data it addresses stays owned by the
    // workspace.
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// Copies at most capacity - 1 bytes and always terminates.
void putText(void* record, int offset, int capacity, const QByteArray& text)
{
    char* dst = static_cast<char*>(record) + offset;
    // Bounded by capacity - 1 so the terminator fits. For example, a 300-byte name with capacity
    // 256 copies 255 bytes and writes the terminator at index 255.
    const int n = std::min(static_cast<int>(text.size()), capacity - 1);
    std::memcpy(dst, text.constData(), static_cast<size_t>(n));
    dst[n] = '\0';
}

// UTF-8 text cut at a character boundary, so the reader never sees half a character.
void putUtf8Text(void* record, int offset, int capacity, QByteArray text)
{
    if (text.size() > capacity - 1) {
        int cut = capacity - 1;
        // Backs up over continuation bytes (10xxxxxx). For example, with capacity 5 and a
        // three-byte character at indices 3–5, cut starts at 4, which is a continuation byte, and
        // moves to 3, the lead byte. The text is then truncated to 3 bytes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    putText(record, offset, capacity, text);
}

// Each fill below zeroes this many bytes, so callers must pass buffers at least this large.
constexpr int VtcHeaderSize = 848;
constexpr int VoiSetHeaderSize = 312;
constexpr int VoiRecordSize = 264;
constexpr int ProtocolHeaderSize = 596;
constexpr int ConditionRecordSize = 280;
constexpr int VmrMainHeaderSize = 1024;

// The anatomical header: its file path, then nothing the plug-in reads. Host-owned
// storage answers mvGetCurrentVMR, which only needs to be non-null.
char g_vmrToken = 0;
// Returned for a region with no voxels, because a null return would read as failure.
int g_emptyRegionCoords[3] = {0, 0, 0};

} // namespace

extern "C" {

int mvGetVersionOfMorvane(int* major, int* minor, int* patch)
{
    // Each output pointer is optional; the call always reports success.
    if (major)
        *major = ws().versionMajor();
    if (minor)
        *minor = ws().versionMinor();
    if (patch)
        *patch = ws().versionPatch();
    return 1;
}

void mvShowLogPane()
{
    ws().showLogPane();
}

void mvLogText(const char* text)
{
    // A null text is logged as an empty entry, which is still recorded.
    ws().appendLog(QString::fromUtf8(text ? text : ""));
}

void mvMessageBox(const char* text)
{
    ws().messageBox(QString::fromUtf8(text ? text : ""));
}

void* mvGetCurrentVMR(int* dimX, int* dimY, int* dimZ)
{
    // Only an anatomical current document counts; any other type, or no current document, gives
    // null.
    const morvane::Document* doc = ws().document(ws().currentDocument());
    if (!doc || doc->type != morvane::DocVMR)
        return nullptr;
    if (dimX)
        *dimX = doc->dims[0];
    if (dimY)
        *dimY = doc->dims[1];
    if (dimZ)
        *dimZ = doc->dims[2];
    // The same address for every anatomical document; the dimensions come only through the output
    // parameters.
    return &g_vmrToken;
}

int mvGetNumberOfDocsInWorkspace()
{
    return ws().documentCount();
}

int mvGetDocumentType(int index)
{
    const morvane::Document* doc = ws().document(index);
    // 0 for an out-of-range index, which is not one of the DocumentType codes.
    return doc ? doc->type : 0;
}

const char* mvGetDocumentTypeName(int index)
{
    const morvane::Document* doc = ws().document(index);
    if (!doc)
        return "";
    switch (doc->type) {
    case morvane::DocFMR: return "FMR";
    case morvane::DocDMR: return "DMR";
    case morvane::DocVMR: return "VMR";
    // Any code other than the three named ones, DocOther included, reports "Other".
    default: return "Other";
    }
}

int mvSetAsCurrentDocument(int index)
{
    // An out-of-range index returns 0 and leaves the current document unchanged.
    return ws().setCurrentDocument(index) ? 1 : 0;
}

int mvGetIDOfCurrentDocument()
{
    // -1 while the workspace has no documents.
    return ws().currentDocument();
}

int mvGetMainHeaderOfCurrentVMR(void* header)
{
    const morvane::Document* doc = ws().document(ws().currentDocument());
    if (!header || !doc || doc->type != morvane::DocVMR)
        return 0;
    // The whole header is zeroed first, so every byte after the path's terminator reads as zero.
    std::memset(header, 0, VmrMainHeaderSize);
    putUtf8Text(header, 0, VmrMainHeaderSize, doc->path.toUtf8());
    return 1;
}

int mvLinkVTCToCurrentVMR(const char* path, int /*flag*/)
{
    // The flag argument is ignored; only the path matters.
    if (!path)
        return 0;
    return ws().linkVTC(QString::fromUtf8(path)) ? 1 : 0;
}

int mvGetHeaderOfVTCOfCurrentVMR(void* header)
{
    const std::shared_ptr<morvane::VtcData> vtc = ws().currentVTC();
    if (!header || !vtc)
        return 0;
    // Zeroed first, so the offsets not written below stay zero.
    std::memset(header, 0, VtcHeaderSize);
    putInt(header, 0, 3); // file version
    putInt(header, 4, vtc->volumes);
    putInt(header, 20, vtc->xStart);
    putInt(header, 24, vtc->xEnd);
    putInt(header, 28, vtc->yStart);
    putInt(header, 32, vtc->yEnd);
    putInt(header, 36, vtc->zStart);
    putInt(header, 40, vtc->zEnd);
    putInt(header, 44, vtc->resolution);
    putInt(header, 48, vtc->dataType);
    // 1 when the time course names a protocol. The name follows at 324 with capacity 524, so it
    // ends inside the 848-byte header.
    putInt(header, 320, vtc->linkedProtocol.isEmpty() ? 0 : 1);
    putText(header, 324, VtcHeaderSize - 324, vtc->linkedProtocol.toLatin1());
    return 1;
}

float* mvGetVTCFloatDataOfCurrentVMR()
{
    const std::shared_ptr<morvane::VtcData> vtc = ws().currentVTC();
    // A dataType of 1 selects the short array; any other value selects floats. The returned
    // pointer addresses the workspace's own array.
    if (!vtc || vtc->dataType == 1 || vtc->floats.empty())
        return nullptr;
    return vtc->floats.data();
}

short* mvGetVTCIntDataOfCurrentVMR()
{
    const std::shared_ptr<morvane::VtcData> vtc = ws().currentVTC();
    if (!vtc || vtc->dataType != 1 || vtc->ints.empty())
        return nullptr;
    return vtc->ints.data();
}

int mvLoadVOIs(const char* path)
{
    if (!path)
        return 0;
    return ws().loadVOIs(QString::fromUtf8(path)) ? 1 : 0;
}

int mvGetVOIs(void* header)
{
    const std::shared_ptr<morvane::VoiSet> vois = ws().currentVOIs();
    if (!header || !vois)
        return 0;
    std::memset(header, 0, VoiSetHeaderSize);
    // The region count goes at offset 0; the three voxel-size floats go at 280, 284 and 288.
    putInt(header, 0, static_cast<int32_t>(vois->regions.size()));
    putInt(header, 272, vois->referenceSpace);
    putFloat(header, 280, vois->voxelSize[0]);
    putFloat(header, 284, vois->voxelSize[1]);
    putFloat(header, 288, vois->voxelSize[2]);
    return 1;
}

int* mvGetVOI(int index, void* record)
{
    const std::shared_ptr<morvane::VoiSet> vois = ws().currentVOIs();
    // The index must lie in [0, region count); anything else returns null.
    if (!record || !vois || index < 0 || index >= static_cast<int>(vois->regions.size()))
        return nullptr;
    morvane::VoiRegion& region = vois->regions[static_cast<size_t>(index)];
    std::memset(record, 0, VoiRecordSize);
    putInt(record, 0, region.voxelCount());
    // The name starts at offset 4 with capacity 260, so it ends inside the 264-byte record.
    putUtf8Text(record, 4, VoiRecordSize - 4, region.name.toUtf8());
    // Null means failure, so a region without voxels still gets a valid address.
    return region.coords.empty() ? g_emptyRegionCoords : region.coords.data();
}

int mvLoadProtocol(const char* path)
{
    if (!path)
        return 0;
    return ws().loadProtocol(QString::fromUtf8(path)) ? 1 : 0;
}

int mvGetProtocol(void* header)
{
    const std::shared_ptr<morvane::ProtocolData> prt = ws().currentProtocol();
    if (!header || !prt)
        return 0;
    std::memset(header, 0, ProtocolHeaderSize);
    putInt(header, 0, static_cast<int32_t>(prt->conditions.size()));
    // The name runs from 265 up to, but not into, the time-resolution int at 568, leaving room for
    // the terminator.
    putText(header, 265, 568 - 265, prt->experimentName.toLatin1());
    putInt(header, 568, prt->timeResolution);
    return 1;
}

int mvGetProtocolCondition(int index, void* record)
{
    const std::shared_ptr<morvane::ProtocolData> prt = ws().currentProtocol();
    if (!record || !prt || index < 0 || index >= static_cast<int>(prt->conditions.size()))
        return 0;
    const morvane::ProtocolCondition& cond = prt->conditions[static_cast<size_t>(index)];
    std::memset(record, 0, ConditionRecordSize);
    putText(record, 0, 256, cond.name.toLatin1());
    // Uses the shorter of the two arrays, so a reader never indexes past either one. For example,
    // 4 starts and 3 ends give 3.
    putInt(record, 256, static_cast<int32_t>(std::min(cond.starts.size(), cond.ends.size())));
    // Points into the protocol's own arrays. Every protocol set through setProtocol is kept in
    // m_protocolsSeen until reset.
    putPointer(record, 264, cond.starts.data());
    putPointer(record, 272, cond.ends.data());
    return 1;
}

} // extern "C"
