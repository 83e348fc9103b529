// Feeds arbitrary host records to the plug-in's subject loading and protocol parsing.
// This process plays a host whose records carry fuzzed bytes. It keeps the promises a
// host makes (the data array is as large as the header's box says, a coordinate array
// holds three ints per voxel it reports, interval arrays are as long as their count)
// and lies about everything else.

#include "gateway/hostgateway.h"
#include "gateway/mvaccess.h"
#include "model/subject.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Everything the fake host hands out for one input. The byte vectors have the sizes the exported
// functions below copy out. The coordinate and interval vectors own the arrays whose pointers the
// host returns, so a FuzzHost must outlive every plug-in call of one run.
struct FuzzHost
{
    std::vector<unsigned char> vtcHeader = std::vector<unsigned char>(848);
    std::vector<unsigned char> voiSet = std::vector<unsigned char>(312);
    std::vector<std::vector<unsigned char>> regionRecords;
    std::vector<std::vector<int>> regionCoords;
    std::vector<unsigned char> protocolHeader = std::vector<unsigned char>(596);
    std::vector<std::vector<unsigned char>> conditionNames;
    std::vector<std::vector<int>> starts, ends;
    std::vector<float> floats;
    std::vector<short> ints;
};

// Points at the FuzzHost of the input being run. The exported host functions dereference it, so it
// is set before the plug-in is used and reset at the end of each run.
FuzzHost* g_host = nullptr;

// Reads the fuzz input front to back. Once the input runs out, every further read yields zeros
// instead of failing, so a short input still builds a complete host.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}
    // Copies up to n bytes and zero-fills the rest, and m_pos never passes m_size, so left()
    // cannot underflow. For example, with 3 bytes left, bytes(out, 4) copies 3 bytes and sets
    // out[3] to 0.
    void bytes(unsigned char* out, size_t n)
    {
        const size_t take = std::min(n, m_size - m_pos);
        std::memcpy(out, m_data + m_pos, take);
        std::memset(out + take, 0, n - take);
        m_pos += take;
    }
    // Four bytes in the machine's byte order; a truncated tail gives a value whose missing bytes
    // are zero.
    int32_t i32()
    {
        int32_t v = 0;
        bytes(reinterpret_cast<unsigned char*>(&v), 4);
        return v;
    }
    size_t left() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Reads a native-order 32-bit value at a byte offset; the caller keeps offset + 4 within the
// record.
int32_t field(const std::vector<unsigned char>& record, int offset)
{
    int32_t v;
    std::memcpy(&v, record.data() + offset, 4);
    return v;
}

void setField(std::vector<unsigned char>& record, int offset, int32_t v)
{
    std::memcpy(record.data() + offset, &v, 4);
}

// Functional voxels along one axis, computed in 64 bits so fuzzed ints cannot overflow the
// subtraction. A non-positive resolution gives 0, which build treats as no data. For example,
// start 90, end 100 and resolution 3 give 10 / 3 = 3.
int64_t extent(int32_t start, int32_t end, int32_t res)
{
    return res > 0 ? (int64_t(end) - start) / res : 0;
}

// Fills the host in a fixed order: the three headers, then a record and its coordinates per
// region, then a name and its intervals per condition. Counts are clamped and written back into
// the records, so the plug-in reads the same count the host's arrays hold.
void build(FuzzHost& host, const uint8_t* data, size_t size)
{
    Reader in(data, size);
    in.bytes(host.vtcHeader.data(), host.vtcHeader.size());
    in.bytes(host.voiSet.data(), host.voiSet.size());
    in.bytes(host.protocolHeader.data(), host.protocolHeader.size());

    // The data array honours the header's box, within what a test can afford.
    const int32_t res = field(host.vtcHeader, 44);
    const int64_t dx = extent(field(host.vtcHeader, 20), field(host.vtcHeader, 24), res);
    const int64_t dy = extent(field(host.vtcHeader, 28), field(host.vtcHeader, 32), res);
    const int64_t dz = extent(field(host.vtcHeader, 36), field(host.vtcHeader, 40), res);
    const int64_t v = field(host.vtcHeader, 4);
    // Data exists only when the box and the volume count are positive, each at most 64, and the
    // total at most 2^18 values. Otherwise both arrays stay empty and the data functions return
    // null. For example, 4 x 4 x 4 voxels and 10 volumes give 640 values.
    if (dx > 0 && dy > 0 && dz > 0 && v > 0 && dx <= 64 && dy <= 64 && dz <= 64 && v <= 64 &&
        dx * dy * dz * v <= (1 << 18)) {
        const size_t n = size_t(dx * dy * dz * v);
        // Field 48 equal to 1 fills the int16 array and any other value fills the float array, so
        // at most one of the two holds data.
        if (field(host.vtcHeader, 48) == 1)
            host.ints.assign(n, 7);
        else
            host.floats.assign(n, 0.5f);
    }

    // The region count is forced into 0..16 and written back, so mvGetVOIs reports exactly as many
    // records as regionRecords holds.
    const int regions = std::clamp<int32_t>(field(host.voiSet, 0), 0, 16);
    setField(host.voiSet, 0, regions);
    for (int r = 0; r < regions; ++r) {
        std::vector<unsigned char> record(264);
        in.bytes(record.data(), record.size());
        // The voxel count may go down to -4 so that negative counts reach the plug-in. It is
        // capped by the bytes left (12 per voxel) and by 256, and a negative count gets no
        // coordinates.
        const int voxels = std::clamp<int32_t>(field(record, 0), -4, int32_t(std::min<size_t>(in.left() / 12, 256)));
        setField(record, 0, voxels);
        std::vector<int> coords(size_t(std::max(voxels, 0)) * 3);
        for (int& c : coords)
            c = in.i32();
        host.regionRecords.push_back(record);
        host.regionCoords.push_back(coords);
    }

    // Counts of -2 and -1 reach the plug-in as well. The loop then runs zero times and
    // mvGetProtocolCondition refuses every index.
    const int conditions = std::clamp<int32_t>(field(host.protocolHeader, 0), -2, 16);
    setField(host.protocolHeader, 0, conditions);
    for (int c = 0; c < conditions; ++c) {
        std::vector<unsigned char> name(256);
        in.bytes(name.data(), name.size());
        // The interval count is clamped to 0..64 and to the input left at 8 bytes per pair, and
        // starts and ends are always the same length.
        const int m = std::clamp<int32_t>(in.i32(), 0, int32_t(std::min<size_t>(in.left() / 8, 64)));
        std::vector<int> s(static_cast<size_t>(m)), e(static_cast<size_t>(m));
        for (int k = 0; k < m; ++k) {
            s[size_t(k)] = in.i32();
            e[size_t(k)] = in.i32();
        }
        host.conditionNames.push_back(name);
        host.starts.push_back(s);
        host.ends.push_back(e);
    }
}

} // namespace

// Exports each entry point unmangled and visible, as a host would.
#define HOST_EXPORT extern "C" __attribute__((visibility("default")))

HOST_EXPORT int mvGetVersionOfMorvane(int* a, int* b, int* c)
{
    *a = 3;
    *b = 0;
    *c = 0;
    return 1;
}
HOST_EXPORT void mvShowLogPane() {}
HOST_EXPORT void mvLogText(const char* text)
{
    volatile size_t n = std::strlen(text); // the plug-in must always pass a terminated text
    (void)n;
}
// As in mvLogText, strlen walks the text to its terminator; volatile keeps the call from being
// dropped.
HOST_EXPORT void mvMessageBox(const char* text)
{
    volatile size_t n = std::strlen(text);
    (void)n;
}
static char g_vmr;
// A fixed non-null handle with 256-voxel dimensions on every axis.
HOST_EXPORT void* mvGetCurrentVMR(int* x, int* y, int* z)
{
    *x = *y = *z = 256;
    return &g_vmr;
}
HOST_EXPORT int mvGetNumberOfDocsInWorkspace()
{
    return 1;
}
HOST_EXPORT int mvGetDocumentType(int)
{
    return 3;
}
HOST_EXPORT const char* mvGetDocumentTypeName(int)
{
    return "VMR";
}
HOST_EXPORT int mvSetAsCurrentDocument(int)
{
    return 1;
}
HOST_EXPORT int mvGetIDOfCurrentDocument()
{
    return 0;
}
HOST_EXPORT int mvGetMainHeaderOfCurrentVMR(void* header)
{
    std::memset(header, 'a', 1024); // a path without its NUL
    return 1;
}
HOST_EXPORT int mvLinkVTCToCurrentVMR(const char*, int)
{
    return 1;
}
// The fuzzed VTC header is handed out as built; only the data array's size was made to agree with
// it.
HOST_EXPORT int mvGetHeaderOfVTCOfCurrentVMR(void* header)
{
    std::memcpy(header, g_host->vtcHeader.data(), 848);
    return 1;
}
// Null when build made no float data, which the plug-in has to handle as missing data.
HOST_EXPORT float* mvGetVTCFloatDataOfCurrentVMR()
{
    return g_host->floats.empty() ? nullptr : g_host->floats.data();
}
HOST_EXPORT short* mvGetVTCIntDataOfCurrentVMR()
{
    return g_host->ints.empty() ? nullptr : g_host->ints.data();
}
HOST_EXPORT int mvLoadVOIs(const char*)
{
    return 1;
}
HOST_EXPORT int mvGetVOIs(void* header)
{
    std::memcpy(header, g_host->voiSet.data(), 312);
    return 1;
}
// An index out of range yields null. A known region with no coordinates still gets a three-int
// buffer, so its pointer is never null.
HOST_EXPORT int* mvGetVOI(int index, void* record)
{
    if (index < 0 || size_t(index) >= g_host->regionRecords.size())
        return nullptr;
    std::memcpy(record, g_host->regionRecords[size_t(index)].data(), 264);
    std::vector<int>& coords = g_host->regionCoords[size_t(index)];
    static int empty[3];
    return coords.empty() ? empty : coords.data();
}
HOST_EXPORT int mvLoadProtocol(const char*)
{
    return 1;
}
HOST_EXPORT int mvGetProtocol(void* header)
{
    std::memcpy(header, g_host->protocolHeader.data(), 596);
    return 1;
}
// Lays out one condition record: name bytes 0..255, the count at 256, and the start and end array
// pointers at 264 and 272. The pointers refer into FuzzHost, so they are valid only during this
// input.
HOST_EXPORT int mvGetProtocolCondition(int index, void* record)
{
    if (index < 0 || size_t(index) >= g_host->conditionNames.size())
        return 0;
    const size_t i = size_t(index);
    std::memcpy(record, g_host->conditionNames[i].data(), 256);
    const int32_t m = int32_t(g_host->starts[i].size());
    std::memcpy(static_cast<char*>(record) + 256, &m, 4);
    const int* s = g_host->starts[i].data();
    const int* e = g_host->ends[i].data();
    std::memcpy(static_cast<char*>(record) + 264, &s, sizeof s);
    std::memcpy(static_cast<char*>(record) + 272, &e, sizeof e);
    return 1;
}

// InitMVAccess runs once per process. If it fails, no input can be tested, so the run traps at
// once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = InitMVAccess();
    if (!ready)
        __builtin_trap();
    FuzzHost host;
    build(host, data, size);
    g_host = &host;

    HostGateway plugin;
    Subject subject;
    subject.setPlugin(&plugin);
    // Up to 400 raw input bytes, read as Latin-1, become the name, so names of any content and
    // length reach the loading log line.
    subject.setName(QString::fromLatin1(reinterpret_cast<const char*>(data), int(std::min<size_t>(size, 400))));
    subject.setVTC(QStringLiteral("/data/run.vtc"));
    subject.setVOI(QStringLiteral("/data/regions.voi"));
    subject.setVMRDocumentID(0);

    plugin.loadSubject(&subject);
    // Every region's series must have as many columns as the first; a mismatch traps so the fuzzer
    // records the input.
    for (const Matrix& region : subject.timeSeries())
        if (region.cols() != subject.timeSeries().front().cols())
            __builtin_trap();
    plugin.numberOfVois(&subject);
    plugin.fetchOpenVMRs();
    plugin.parseLinkedPRT(&subject);
    plugin.linkProtoFile(&subject, QStringLiteral("/data/p.prt"));
    (void)plugin.linkedProtosFile(&subject);
    // Cleared before host leaves scope, so no later call can reach the destroyed object through
    // it.
    g_host = nullptr;
    return 0;
}
