/*
 * Reads and writes the host's data documents. VTC is binary: a magic tag, twelve little-endian
 * int32 header fields, a protocol link string, then raw samples. VOI and PRT are keyed text lines
 * parsed with TextReader, and VMR is a single header line. Each reader checks every count against
 * a cap and returns nullptr with the error text on any mismatch. Each writer goes through
 * QSaveFile, so the target file is replaced only on commit, and it emits the same key order its
 * reader expects, which lets documents round-trip.
 */
#include "hostfiles.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstring>
#include <limits>

namespace morvane {

namespace {

// The first four bytes of every VTC file; the reader compares them byte for byte before parsing
// the header.
constexpr char VtcMagic[4] = {'V', 'T', 'C', 'S'};
// Stored in header field 0; the reader rejects any other value.
constexpr qint32 FormatVersion = 1;
// Far beyond any real study, small enough that a corrupt count cannot exhaust memory.
constexpr qint64 MaxVtcElements = qint64(1) << 31;
// Caps the voxels per VOI region and the intervals per PRT condition, at 16,777,216 each.
constexpr int MaxCount = 1 << 24;

// Returns false so writers can `return fail(...)`; readers call it and then return nullptr
// themselves. A null `error` just drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Line-oriented reader of the text formats: "Key value..." lines, blank lines skipped.
class TextReader
{
public:
    // The stream reads from `file`, so the QFile must outlive the reader.
    TextReader(QFile& file)
        : m_stream(&file)
    {
        m_stream.setCodec("UTF-8");
    }

    // Trims each line and skips empty ones, but counts every line read, so line() gives the file
    // line number of the last line returned. Returns false at end of file.
    bool next(QString& line)
    {
        while (!m_stream.atEnd()) {
            line = m_stream.readLine().trimmed();
            ++m_line;
            if (!line.isEmpty())
                return true;
        }
        return false;
    }

    // Reads "key value" and returns value (rest of line).
    bool keyed(const char* key, QString& value)
    {
        QString line;
        if (!next(line))
            return false;
        const QString k = QString::fromLatin1(key);
        // A line is consumed even when the key does not match. The space check keeps "Regions 3"
        // from matching key "Region": the line is not equal to "Region" and does not start with
        // "Region ".
        if (line != k && !line.startsWith(k + QLatin1Char(' ')))
            return false;
        // A line that holds only the key yields an empty value.
        value = line.mid(k.size()).trimmed();
        return true;
    }

    bool keyedInt(const char* key, int& value, int min, int max)
    {
        QString text;
        bool ok = false;
        if (!keyed(key, text))
            return false;
        // A non-number gives ok == false. The range is inclusive at both ends.
        value = text.toInt(&ok);
        return ok && value >= min && value <= max;
    }

    int line() const { return m_line; }

private:
    QTextStream m_stream;
    int m_line = 0;
};

} // namespace

// The dims already come out as 0 for a non-positive resolution, an inverted box or a length over
// int range, so any such header returns 0 here.
size_t VtcData::expectedElements() const
{
    if (volumes <= 0 || dimX() <= 0 || dimY() <= 0 || dimZ() <= 0)
        return 0;
    // Step by step with a cap, so that a corrupt header cannot wrap the product around to
    // a small number that a short file would then match.
    qint64 product = 1;
    // The product never exceeds 2^31 before a multiply and each factor is below 2^31, so it stays
    // under 2^62 in qint64. Past the cap it returns cap+1, which the reader rejects. Example: 200
    // volumes of 64×64×30 gives 24,576,000.
    for (const int factor : {volumes, dimX(), dimY(), dimZ()}) {
        product *= factor;
        if (product > MaxVtcElements)
            return static_cast<size_t>(MaxVtcElements) + 1;
    }
    return static_cast<size_t>(product);
}

std::shared_ptr<VtcData> readVtcFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Cannot open VTC file %1").arg(path));
        return nullptr;
    }
    QDataStream in(&file);
    // Header ints and samples are both little-endian on disk.
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);

    char magic[4] = {};
    if (in.readRawData(magic, 4) != 4 || std::memcmp(magic, VtcMagic, 4) != 0) {
        fail(error, QStringLiteral("Not a VTC file: %1").arg(path));
        return nullptr;
    }
    // Field layout: 0 version, 1 volumes, 2–7 box start/end for x, y, z, 8 resolution, 9 data
    // type, 10 link length, 11 reserved. A short file sets ReadPastEnd, which is checked once
    // after all twelve reads.
    qint32 fields[12] = {};
    for (qint32& f : fields)
        in >> f;
    if (in.status() != QDataStream::Ok || fields[0] != FormatVersion) {
        fail(error, QStringLiteral("Truncated or unsupported VTC header: %1").arg(path));
        return nullptr;
    }
    auto vtc = std::make_shared<VtcData>();
    vtc->path = path;
    vtc->volumes = fields[1];
    vtc->xStart = fields[2];
    vtc->xEnd = fields[3];
    vtc->yStart = fields[4];
    vtc->yEnd = fields[5];
    vtc->zStart = fields[6];
    vtc->zEnd = fields[7];
    vtc->resolution = fields[8];
    vtc->dataType = fields[9];
    // The link length must be 0–512; it is validated with resolution and volumes before any bytes
    // are read for it.
    const qint32 linkLength = fields[10];
    // fields[11] is reserved.
    if (vtc->resolution <= 0 || vtc->volumes <= 0 || linkLength < 0 || linkLength > 512) {
        fail(error, QStringLiteral("Invalid VTC header values: %1").arg(path));
        return nullptr;
    }
    // 0 covers empty or invalid boxes; cap+1 from expectedElements fails the second test.
    const size_t elements = vtc->expectedElements();
    if (elements == 0 || elements > static_cast<size_t>(MaxVtcElements)) {
        fail(error, QStringLiteral("Invalid VTC box or volume count: %1").arg(path));
        return nullptr;
    }
    // The link is read as raw UTF-8 bytes of the declared length, with no terminator.
    QByteArray link(linkLength, '\0');
    if (in.readRawData(link.data(), linkLength) != linkLength) {
        fail(error, QStringLiteral("Truncated VTC header: %1").arg(path));
        return nullptr;
    }
    vtc->linkedProtocol = QString::fromUtf8(link);

    // int16 samples take 2 bytes; every other data type is read as 4-byte float.
    const qint64 elementSize = vtc->dataType == 1 ? 2 : 4;
    const qint64 bytes = static_cast<qint64>(elements) * elementSize;
    // The remaining file size must match exactly, so trailing bytes are rejected too. Example: 10
    // volumes of 4×4×4 floats = 640 elements = 2560 bytes.
    if (file.size() - file.pos() != bytes) {
        fail(error,
             QStringLiteral("VTC data size does not match its header (%1 bytes expected): %2").arg(bytes).arg(path));
        return nullptr;
    }
    // The vector is allocated only after the size check, so it is bounded by the real file length.
    char* target = nullptr;
    if (vtc->dataType == 1) {
        vtc->ints.resize(elements);
        target = reinterpret_cast<char*>(vtc->ints.data());
    } else {
        vtc->floats.resize(elements);
        target = reinterpret_cast<char*>(vtc->floats.data());
    }
    // Raw little-endian samples; this host only runs on little-endian machines.
    if (file.read(target, bytes) != bytes) {
        fail(error, QStringLiteral("Truncated VTC data: %1").arg(path));
        return nullptr;
    }
    return vtc;
}

// Refuses to write unless the sample vector for the data type holds exactly the element count the
// header fields give.
bool writeVtcFile(const QString& path, const VtcData& vtc, QString* error)
{
    const size_t elements = vtc.expectedElements();
    const size_t have = vtc.dataType == 1 ? vtc.ints.size() : vtc.floats.size();
    if (elements == 0 || have != elements)
        return fail(error, QStringLiteral("VTC data do not match the header"));
    // If any step fails before commit(), the existing file at `path` is left unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(VtcMagic, 4);
    const QByteArray link = vtc.linkedProtocol.toUtf8();
    // Same order as the reader's fields array. The link length comes from the UTF-8 bytes, not the
    // QString length.
    const qint32 fields[12] = {FormatVersion, vtc.volumes, vtc.xStart,     vtc.xEnd,     vtc.yStart,          vtc.yEnd,
                               vtc.zStart,    vtc.zEnd,    vtc.resolution, vtc.dataType, qint32(link.size()), 0};
    for (qint32 f : fields)
        out << f;
    out.writeRawData(link.constData(), link.size());
    if (vtc.dataType == 1)
        out.writeRawData(reinterpret_cast<const char*>(vtc.ints.data()), int(elements * 2));
    else
        out.writeRawData(reinterpret_cast<const char*>(vtc.floats.data()), int(elements * 4));
    // The stream status is checked once after all writes. The commit only happens when the stream
    // status is still Ok.
    if (out.status() != QDataStream::Ok || !file.commit())
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    return true;
}

// Expects, in order: "VOI-SIM 1", ReferenceSpace 0–1000, VoxelSize with three floats, Regions
// 0–100000, then per region a Region name, a Voxels count and one line of three integers per
// voxel.
std::shared_ptr<VoiSet> readVoiFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(error, QStringLiteral("Cannot open VOI file %1").arg(path));
        return nullptr;
    }
    TextReader reader(file);
    // Reports the line number of the last line read, which is the line that failed.
    auto bad = [&](const QString& what) {
        fail(error, QStringLiteral("Malformed VOI file %1 (line %2): %3").arg(path).arg(reader.line()).arg(what));
        return nullptr;
    };
    QString value;
    if (!reader.keyed("VOI-SIM", value) || value != QLatin1String("1"))
        return bad(QStringLiteral("expected \"VOI-SIM 1\""));
    auto vois = std::make_shared<VoiSet>();
    vois->path = path;
    if (!reader.keyedInt("ReferenceSpace", vois->referenceSpace, 0, 1000))
        return bad(QStringLiteral("expected ReferenceSpace"));
    if (!reader.keyed("VoxelSize", value))
        return bad(QStringLiteral("expected VoxelSize"));
    // Any run of spaces separates values; tabs are not separators.
    const QStringList sizes = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (sizes.size() != 3)
        return bad(QStringLiteral("VoxelSize needs three values"));
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        vois->voxelSize[i] = sizes[i].toFloat(&ok);
        if (!ok)
            return bad(QStringLiteral("VoxelSize is not a number"));
    }
    int regions = 0;
    if (!reader.keyedInt("Regions", regions, 0, 100000))
        return bad(QStringLiteral("expected Regions"));
    for (int r = 0; r < regions; ++r) {
        VoiRegion region;
        if (!reader.keyed("Region", region.name))
            return bad(QStringLiteral("expected Region"));
        int voxels = 0;
        if (!reader.keyedInt("Voxels", voxels, 0, MaxCount))
            return bad(QStringLiteral("expected Voxels"));
        // The count is not trusted for allocation: a short file claiming millions of voxels
        // fails at its end instead.
        region.coords.reserve(static_cast<size_t>(std::min(voxels, 1 << 16)) * 3);
        for (int v = 0; v < voxels; ++v) {
            QString line;
            if (!reader.next(line))
                return bad(QStringLiteral("missing voxel coordinates"));
            const QStringList c = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (c.size() != 3)
                return bad(QStringLiteral("a voxel needs three coordinates"));
            // Coordinates are appended before the ok check; on failure the whole set is discarded,
            // so partial data never escapes.
            for (const QString& part : c) {
                bool ok = false;
                region.coords.push_back(part.toInt(&ok));
                if (!ok)
                    return bad(QStringLiteral("coordinate is not an integer"));
            }
        }
        // Regions keep file order; names are not checked for duplicates.
        vois->regions.push_back(std::move(region));
    }
    return vois;
}

// Writes the layout readVoiFile expects.
bool writeVoiFile(const QString& path, const VoiSet& voi, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "VOI-SIM 1\n";
    out << "ReferenceSpace " << voi.referenceSpace << "\n";
    out << "VoxelSize " << voi.voxelSize[0] << ' ' << voi.voxelSize[1] << ' ' << voi.voxelSize[2] << "\n";
    out << "Regions " << voi.regions.size() << "\n";
    for (const VoiRegion& region : voi.regions) {
        // The blank line before each Region is skipped by TextReader on reading.
        out << "\nRegion " << region.name << "\n";
        out << "Voxels " << region.voxelCount() << "\n";
        // A trailing incomplete triple is left out, matching voxelCount(), which truncates
        // coords.size() / 3.
        for (size_t i = 0; i + 2 < region.coords.size(); i += 3)
            out << region.coords[i] << ' ' << region.coords[i + 1] << ' ' << region.coords[i + 2] << "\n";
    }
    out.flush();
    if (!file.commit())
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    return true;
}

// Same keyed layout as VOI: "PRT-SIM 1", Experiment, TimeResolution (any int), Conditions
// 0–100000, then per condition a name, an Intervals count and "start end" lines.
std::shared_ptr<ProtocolData> readPrtFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(error, QStringLiteral("Cannot open PRT file %1").arg(path));
        return nullptr;
    }
    TextReader reader(file);
    auto bad = [&](const QString& what) {
        fail(error, QStringLiteral("Malformed PRT file %1 (line %2): %3").arg(path).arg(reader.line()).arg(what));
        return nullptr;
    };
    QString value;
    if (!reader.keyed("PRT-SIM", value) || value != QLatin1String("1"))
        return bad(QStringLiteral("expected \"PRT-SIM 1\""));
    auto prt = std::make_shared<ProtocolData>();
    prt->path = path;
    if (!reader.keyed("Experiment", prt->experimentName))
        return bad(QStringLiteral("expected Experiment"));
    if (!reader.keyedInt("TimeResolution", prt->timeResolution, std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max()))
        return bad(QStringLiteral("expected TimeResolution"));
    int conditions = 0;
    if (!reader.keyedInt("Conditions", conditions, 0, 100000))
        return bad(QStringLiteral("expected Conditions"));
    for (int c = 0; c < conditions; ++c) {
        ProtocolCondition cond;
        if (!reader.keyed("Condition", cond.name))
            return bad(QStringLiteral("expected Condition"));
        int intervals = 0;
        if (!reader.keyedInt("Intervals", intervals, 0, MaxCount))
            return bad(QStringLiteral("expected Intervals"));
        for (int i = 0; i < intervals; ++i) {
            QString line;
            if (!reader.next(line))
                return bad(QStringLiteral("missing interval"));
            // Both bounds are parsed as integers; their order and ranges are not checked.
            const QStringList se = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok1 = false, ok2 = false;
            if (se.size() != 2)
                return bad(QStringLiteral("an interval needs a start and an end"));
            cond.starts.push_back(se[0].toInt(&ok1));
            cond.ends.push_back(se[1].toInt(&ok2));
            if (!ok1 || !ok2)
                return bad(QStringLiteral("interval bound is not an integer"));
        }
        prt->conditions.push_back(std::move(cond));
    }
    return prt;
}

// Writes the layout readPrtFile expects.
bool writePrtFile(const QString& path, const ProtocolData& prt, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "PRT-SIM 1\n";
    out << "Experiment " << prt.experimentName << "\n";
    out << "TimeResolution " << prt.timeResolution << "\n";
    out << "Conditions " << prt.conditions.size() << "\n";
    for (const ProtocolCondition& cond : prt.conditions) {
        // Unequal start and end vectors write only the paired intervals, and the Intervals count
        // states that number so the reader stays in step.
        const size_t n = std::min(cond.starts.size(), cond.ends.size());
        out << "\nCondition " << cond.name << "\n";
        out << "Intervals " << n << "\n";
        for (size_t i = 0; i < n; ++i)
            out << cond.starts[i] << ' ' << cond.ends[i] << "\n";
    }
    out.flush();
    if (!file.commit())
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    return true;
}

// Writes only a one-line text header with the three dimensions, no voxel data.
bool writeVmrFile(const QString& path, int dimX, int dimY, int dimZ, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    file.write(QStringLiteral("VMR %1 %2 %3\n").arg(dimX).arg(dimY).arg(dimZ).toLatin1());
    if (!file.commit())
        return fail(error, QStringLiteral("Cannot write %1").arg(path));
    return true;
}

} // namespace morvane
