// Reading a subject's region time courses, region names and the open anatomical
// documents through the host's function table. Part of the widget-free bridge layer.

#include "subjectloading.h"
#include "hostcalls.h"
#include "hostgateway.h"
#include "model/hostrecords.h"
#include "mvaccess.h"

#include "connectivity/stats.h"
#include "infra/registry.h"
#include "model/subject.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace voxelcopy {

// Reads the box from fixed offsets in the VTC header. The dims stay 0 unless resolution is
// positive. Example: XStart 57, XEnd 231 and resolution 3 give dimX = (231 - 57) / 3 = 58.
VtcGeometry geometryFromHeader(const unsigned char* header)
{
    const int size = mv::VtcHeaderSize;
    VtcGeometry g;
    g.volumes = hostrec::readInt(header, size, hostrec::VtcVolumes);
    g.xStart = hostrec::readInt(header, size, hostrec::VtcXStart);
    g.yStart = hostrec::readInt(header, size, hostrec::VtcYStart);
    g.zStart = hostrec::readInt(header, size, hostrec::VtcZStart);
    g.resolution = hostrec::readInt(header, size, hostrec::VtcResolution);
    if (g.resolution > 0) {
        // Computed in 64 bits: a corrupt header must give an empty box, not an overflow.
        auto extent = [&](int endOffset, int start) {
            // Integer division truncates toward zero, and an end below the start gives a negative
            // n and so 0.
            const int64_t n = (int64_t(hostrec::readInt(header, size, endOffset)) - start) / g.resolution;
            return n < 0 || n > INT32_MAX ? 0 : static_cast<int>(n);
        };
        g.dimX = extent(hostrec::VtcXEnd, g.xStart);
        g.dimY = extent(hostrec::VtcYEnd, g.yStart);
        g.dimZ = extent(hostrec::VtcZEnd, g.zStart);
    }
    return g;
}

// Example: nearest(2.5) is floor(3.0) = 3, and nearest(-2.5) is floor(-2.0) = -2.
double nearest(double v)
{
    return std::floor(v + 0.5);
}

namespace {

// Index of a box axis for an anatomical coordinate, or -1 outside [0, extent).
int64_t axisIndex(int64_t coordinate, int start, int resolution, int extent)
{
    // The subtraction and division are done in float, and only the rounding in double. Example:
    // coordinate 100, start 57 and resolution 3 give 43 / 3 = 14.33, which rounds to 14.
    const float scaled = (static_cast<float>(coordinate) - static_cast<float>(start)) / static_cast<float>(resolution);
    const double v = nearest(static_cast<double>(scaled));
    // Written as !(v >= 0.0) so that a NaN coming from the division is rejected as well.
    if (!(v >= 0.0) || v >= static_cast<double>(extent))
        return -1;
    return static_cast<int64_t>(v);
}

} // namespace

int64_t voxelOffset(const VtcGeometry& g, int c0, int c1, int c2, bool mirrored)
{
    constexpr int64_t origin = hostrec::MirrorOrigin;
    // The coordinates are widened to 64 bits before the mirror subtraction, so that 128 minus an
    // extreme int cannot overflow. Example: (100, 140, 90) mirrored becomes (a, b, c) = (-12, 38,
    // 28).
    const int64_t a = mirrored ? origin - int64_t(c1) : c0;
    const int64_t b = mirrored ? origin - int64_t(c2) : c1;
    const int64_t c = mirrored ? origin - int64_t(c0) : c2;
    const int64_t x = axisIndex(a, g.xStart, g.resolution, g.dimX);
    const int64_t y = axisIndex(b, g.yStart, g.resolution, g.dimY);
    const int64_t z = axisIndex(c, g.zStart, g.resolution, g.dimZ);
    if (x < 0 || y < 0 || z < 0)
        return -1;
    const int64_t dimX = g.dimX;
    const int64_t dimXY = dimX * g.dimY;
    // All volumes of one voxel are contiguous, with x varying fastest, then y, then z. Example: a
    // 58 x 40 x 46 box with 200 volumes and voxel (14, 2, 3) gives (3*2320 + 2*58 + 14) * 200 =
    // 1,418,000.
    return static_cast<int64_t>(g.volumes) * (z * dimXY + y * dimX + x);
}

namespace {

// Transposes voxel-contiguous time courses into the column-major region matrix. Sixteen
// voxels fill one 64-byte line of a column, and a tile of volumes keeps those lines and
// the sixteen source streams in the first-level cache, so both sides stream from memory.
template <typename T> void copyInto(Matrix& out, const T* data, const std::vector<int64_t>& offsets)
{
    constexpr Eigen::Index VoxelBlock = 16;
    constexpr Eigen::Index VolumeTile = 256;
    const Eigen::Index rows = out.rows();
    const Eigen::Index volumes = out.cols();
    float* dst = out.data();
    // Each block of up to 16 output rows gets one source pointer per voxel. For 37 voxels the
    // blocks are 16, 16 and 5 rows.
    for (Eigen::Index k0 = 0; k0 < rows; k0 += VoxelBlock) {
        const Eigen::Index kn = std::min(VoxelBlock, rows - k0);
        const T* src[VoxelBlock];
        for (Eigen::Index b = 0; b < kn; ++b)
            src[b] = data + offsets[static_cast<size_t>(k0 + b)];
        for (Eigen::Index t0 = 0; t0 < volumes; t0 += VolumeTile) {
            const Eigen::Index tn = std::min(volumes, t0 + VolumeTile);
            // A full block gives the inner loop a compile-time trip count of 16. The other branch
            // does the same copy for a shorter last block.
            if (kn == VoxelBlock) {
                for (Eigen::Index t = t0; t < tn; ++t) {
                    // Column t of the column-major matrix starts at t * rows. Its row k0 + b is
                    // voxel k0 + b at volume t, and int16 samples are converted to float here.
                    float* column = dst + t * rows + k0;
                    for (Eigen::Index b = 0; b < VoxelBlock; ++b)
                        column[b] = static_cast<float>(src[b][t]);
                }
            } else {
                for (Eigen::Index t = t0; t < tn; ++t) {
                    float* column = dst + t * rows + k0;
                    for (Eigen::Index b = 0; b < kn; ++b)
                        column[b] = static_cast<float>(src[b][t]);
                }
            }
        }
    }
}

} // namespace

RegionCopy copyRegion(const VtcGeometry& g, const void* data, bool int16Data, const int* coords, int voxels,
                      bool mirrored)
{
    RegionCopy result;
    std::vector<int64_t> offsets;
    // A negative voxel count reserves nothing and skips the loop, so the result is the zero row.
    offsets.reserve(static_cast<size_t>(std::max(voxels, 0)));
    for (int k = 0; k < voxels; ++k) {
        const int64_t offset = voxelOffset(g, coords[3 * k], coords[3 * k + 1], coords[3 * k + 2], mirrored);
        if (offset < 0)
            ++result.skipped;
        else
            offsets.push_back(offset);
    }
    // Clamped so that a negative volume count in the header gives a 0-column matrix instead of a
    // negative size.
    const Eigen::Index volumes = std::max(g.volumes, 0);
    if (offsets.empty()) {
        result.matrix = Matrix::Zero(1, volumes);
        return result;
    }
    // Every element is written below, so no zero fill is needed.
    result.matrix.resize(static_cast<Eigen::Index>(offsets.size()), volumes);
    if (int16Data)
        copyInto(result.matrix, static_cast<const int16_t*>(data), offsets);
    else
        copyInto(result.matrix, static_cast<const float*>(data), offsets);
    return result;
}

} // namespace voxelcopy

namespace {

// "\n** Loading subject data: <name>..." within the host's 256-byte line; a long name is
// cut at a UTF-8 character boundary so the host never sees half a character.
QByteArray loadingLine(const QString& name)
{
    const QByteArray prefix("\n** Loading subject data: ");
    const QByteArray suffix("...");
    constexpr int Buffer = 256;
    QByteArray utf8 = name.toUtf8();
    // room = 256 - 1 - 26 - 3 = 226 bytes for the name, which keeps one byte of the host's line
    // for the terminating NUL.
    const int room = Buffer - 1 - prefix.size() - suffix.size();
    if (utf8.size() > room) {
        int cut = room;
        // UTF-8 continuation bytes have the form 10xxxxxx. The cut moves back until utf8[cut]
        // starts a character, so the bytes that are kept end before it. If byte 226 is the second
        // byte of a two-byte character, the cut lands at 225.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    return prefix + utf8 + suffix;
}

// Appends one time-series matrix per region of the subject's VOI set, in region order. It makes
// the subject's VMR current, checks that a VMR is open, links the VTC and loads the VOIs, then
// copies each region straight out of the host's VTC data array. A region whose record fails or has
// a negative voxel count appends nothing. Empty regions and regions lying wholly outside the box
// append a zero row and are marked empty.
bool loadSubjectData(Subject* subject, bool verboseMessages)
{
    mv::mvLogText(loadingLine(subject->name()).constData());

    const QByteArray vtcPath = subject->vtc().toUtf8();
    const QByteArray voiPath = subject->voi().toUtf8();

    mv::mvSetAsCurrentDocument(subject->vmrDocumentID());
    int dims[3] = {0, 0, 0};
    if (!mv::mvGetCurrentVMR(&dims[0], &dims[1], &dims[2])) {
        mv::mvMessageBox("This plugin requires a VMR to operate. Make sure that a VMR is open and that its window "
                         "is selected.");
        return false;
    }
    // Each call logs its own failure line, and the VOI set is not loaded when linking fails.
    if (!hostcalls::linkVtc(vtcPath, subject->vtcHeader()) || !hostcalls::loadVois(voiPath, subject->voisHeader()))
        return false;

    const voxelcopy::VtcGeometry geometry = voxelcopy::geometryFromHeader(subject->vtcHeader());
    // A VtcDataType of 1 selects int16 samples; any other value is read as float.
    const bool int16Data = hostrec::readInt(subject->vtcHeader(), mv::VtcHeaderSize, hostrec::VtcDataType) == 1;
    const void* data = int16Data ? static_cast<const void*>(mv::mvGetVTCIntDataOfCurrentVMR())
                                 : static_cast<const void*>(mv::mvGetVTCFloatDataOfCurrentVMR());
    // A header without a usable box or without data cannot be read from at all.
    if (geometry.resolution <= 0 || geometry.volumes < 0 || !data) {
        mv::mvLogText("Plugin> Trouble with VTC file. Please retry.");
        return false;
    }
    if (verboseMessages) {
        qDebug() << "";
        qDebug() << "";
        qDebug() << "Accessing voxels...";
    }
    // Per-region detail needs both the verbose loading variant and the registry switch, while the
    // three lines above need only the former.
    const bool verbose = verboseMessages && Registry::instance().plugin_verbose_logging();

    const int regions = hostrec::readInt(subject->voisHeader(), mv::VoiSetHeaderSize, hostrec::VoiSetCount);
    const bool mirrored =
        hostrec::readInt(subject->voisHeader(), mv::VoiSetHeaderSize, hostrec::VoiSetReferenceSpace) > 2;
    unsigned char* record = subject->voiHeader();
    for (int i = 0; i < regions; ++i) {
        std::memset(record, 0, mv::VoiRecordSize);
        // A region whose record cannot be fetched adds no time series, so the appended series no
        // longer line up one-to-one with region indices after it.
        if (!mv::mvGetVOI(i, record))
            continue;
        const int voxels = hostrec::readInt(record, mv::VoiRecordSize, hostrec::VoiVoxels);
        if (voxels < 0)
            continue; // a corrupt record is no region at all, like a failed one
        const QByteArray name = hostrec::readText(record, mv::VoiRecordSize, hostrec::VoiName);
        if (verbose) {
            qDebug() << "voi name = " << QString::fromUtf8(name);
            qDebug() << "voxels = " << voxels;
            qDebug() << "volumes = " << geometry.volumes;
        }
        if (voxels == 0) {
            if (verbose)
                qDebug() << "Found empty VOI...";
            subject->addEmptyVoi(i);
            subject->appendTimeSeries(Matrix::Zero(1, geometry.volumes));
            continue;
        }
        // The same call returns the region's coordinates, three ints per voxel. The voxel count
        // from the record sets how many of them copyRegion reads.
        const int* coords = mv::mvGetVOI(i, record);
        if (!coords)
            continue;
        voxelcopy::RegionCopy copy = voxelcopy::copyRegion(geometry, data, int16Data, coords, voxels, mirrored);
        if (copy.skipped > 0) {
            const QString line = QStringLiteral("\nPlugin> Region \"%1\": %2 of %3 voxels lie outside the VTC "
                                                "box and were left out.")
                                     .arg(QString::fromUtf8(name))
                                     .arg(copy.skipped)
                                     .arg(voxels);
            mv::mvLogText(line.toUtf8().constData());
        }
        // When every voxel fell outside the box, the region is marked empty but still appends
        // copyRegion's 1 x volumes zero row, as in the voxels == 0 case.
        if (copy.skipped == voxels)
            subject->addEmptyVoi(i);
        subject->appendTimeSeries(std::move(copy.matrix));
    }
    return true;
}

// A null subject fails before anything is logged. Only std::bad_alloc is caught, which the matrix
// allocations for a large region can throw.
bool loadGuarded(Subject* subject, bool verboseMessages)
{
    if (!subject)
        return false;
    try {
        return loadSubjectData(subject, verboseMessages);
    } catch (const std::bad_alloc&) {
        mv::mvLogText("\nPlugin> Not enough memory to load the subject's regions.");
        return false;
    }
}

} // namespace

bool HostGateway::loadSubject(Subject* subject)
{
    return loadGuarded(subject, false);
}

bool HostGateway::loadSubject_withVerboseLogging(Subject* subject)
{
    return loadGuarded(subject, true);
}

// Loads the VOI set only to list region names, adding " (empty)" to those with 0 voxels, and
// stores the names on the subject. It returns 0 for a null subject, an empty path or a failed
// load, and clamps a negative region count to 0.
int HostGateway::numberOfVois(Subject* subject)
{
    if (!subject)
        return 0;
    const QByteArray path = subject->voi().toUtf8();
    if (path.isEmpty())
        return 0;
    if (!hostcalls::loadVois(path, subject->voisHeader()))
        return 0;
    const int regions = hostrec::readInt(subject->voisHeader(), mv::VoiSetHeaderSize, hostrec::VoiSetCount);
    QStringList names;
    unsigned char* record = subject->voiHeader();
    for (int i = 0; i < regions; ++i) {
        // Cleared first: a failed call then reads as an unnamed empty region, not as the
        // previous region again.
        std::memset(record, 0, mv::VoiRecordSize);
        mv::mvGetVOI(i, record);
        QByteArray name = hostrec::readText(record, mv::VoiRecordSize, hostrec::VoiName);
        if (hostrec::readInt(record, mv::VoiRecordSize, hostrec::VoiVoxels) == 0)
            name += " (empty)";
        names << QString::fromUtf8(name);
    }
    subject->setVOIsNames(names);
    return std::max(regions, 0);
}

// Visits every workspace document and makes each VMR current in turn. It maps the VMR's document
// ID to the file name of the path at the start of its main header. The last VMR visited stays the
// current document.
QHash<int, QString> HostGateway::fetchOpenVMRs()
{
    QHash<int, QString> documents;
    const int count = mv::mvGetNumberOfDocsInWorkspace();
    for (int i = 0; i < count; ++i) {
        const int type = mv::mvGetDocumentType(i);
        mv::mvGetDocumentTypeName(i);
        if (type != hostrec::VmrDocumentType)
            continue;
        mv::mvSetAsCurrentDocument(i);
        const int id = mv::mvGetIDOfCurrentDocument();
        unsigned char header[mv::VmrMainHeaderSize] = {};
        mv::mvGetMainHeaderOfCurrentVMR(header);
        const QString path = QString::fromUtf8(hostrec::readText(header, mv::VmrMainHeaderSize, 0));
        documents.insert(id, QFileInfo(path).fileName());
    }
    return documents;
}
