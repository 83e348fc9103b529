/*
 * Single-file NIfTI-1 and NIfTI-2 images are read here. Stream hides whether the bytes come from
 * pread on a plain file or from zlib on a gzip file. The NiftiReader constructor reads the header
 * and uses its size field to tell the version and byte order. It then checks the magic and
 * normalises the dimensions, makes sure the file can hold the data, and seeks to the first voxel.
 * After that, nextVolume fills one reusable buffer part by part and swaps bytes as needed,
 * checking the gzip trailer after the last volume. volume() converts the last volume to scaled
 * doubles, and rewind() reopens compressed streams.
 */
#include "niftiimage.h"

#include <nifti2_io.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// These are the two values the leading sizeof_hdr field may hold. Comparing the field against
// them, either as read or byte-swapped, also gives the file's byte order.
constexpr int32_t kNifti1HeaderSize = 348;
constexpr int32_t kNifti2HeaderSize = 540;
// deflate cannot expand data by more than about 1032:1; a header that claims more voxels
// than that is corrupt, and refusing it early avoids an absurd allocation.
constexpr int64_t kMaxDeflateRatio = 1032;

// Every message starts with the path, so NiftiError needs no separate field for it.
[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw NiftiError(path + ": " + reason);
}

// memcpy reinterprets the signed value as unsigned without aliasing problems. For example, 348
// stored in the other byte order reads as 0x5C010000, and swapping it gives back 348.
int32_t byteSwapped32(int32_t v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&v, &u, 4);
    return v;
}

// Any code not listed returns 0, and checkHeader refuses that as an unsupported datatype.
int storedBytes(int datatype)
{
    switch (datatype) {
    case niftitype::UInt8:
    case niftitype::Int8: return 1;
    case niftitype::Int16:
    case niftitype::UInt16: return 2;
    case niftitype::Int32:
    case niftitype::UInt32:
    case niftitype::Float32: return 4;
    case niftitype::Int64:
    case niftitype::UInt64:
    case niftitype::Float64: return 8;
    default: return 0;
    }
}

// When the library has no name for the code, only the number is shown.
std::string datatypeName(int datatype)
{
    const char* name = nifti_datatype_string(datatype);
    return name ? std::string(name) + " (" + std::to_string(datatype) + ")" : std::to_string(datatype);
}

// Reverses each group of width bytes in place. For example, with width 2 the bytes AB become BA.
void swapInPlace(unsigned char* data, int64_t count, int width)
{
    for (int64_t i = 0; i < count; ++i) {
        std::reverse(data + i * width, data + (i + 1) * width);
    }
}

} // namespace

// One file read front to back, either plain (pread, no user-space copy beyond the caller's
// buffer) or gzip-compressed (zlib), chosen by the file's first bytes rather than its name.
class NiftiReader::Stream
{
public:
    Stream(const std::string& path)
        : m_path(path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            fail(path, std::string("cannot open: ") + std::strerror(errno));
        }
        // A constructor that throws never runs its destructor, so each failure path closes the
        // descriptor itself before failing.
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            fail(path, "not a regular file");
        }
        m_fileSize = st.st_size;
        unsigned char magic[2] = {0, 0};
        // pread at offset 0 leaves the descriptor's position at 0, so gzdopen then reads the
        // stream from its first byte. The two bytes tested are the standard gzip signature.
        const bool gz = ::pread(m_fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
        if (gz) {
            m_gz = gzdopen(m_fd, "rb");
            if (!m_gz) {
                ::close(m_fd);
                fail(path, "cannot open the gzip stream");
            }
            // On success gzclose closes the descriptor. Clearing m_fd keeps the destructor from
            // closing it a second time.
            m_fd = -1; // owned by m_gz now
            gzbuffer(m_gz, 256 * 1024);
        }
    }
    ~Stream()
    {
        if (m_gz) {
            gzclose(m_gz);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool compressed() const { return m_gz != nullptr; }
    int64_t fileSize() const { return m_fileSize; }

    // Reads up to n bytes; returns how many arrived (fewer only at the end of the data).
    int64_t read(void* out, int64_t n)
    {
        auto* dst = static_cast<unsigned char*>(out);
        int64_t done = 0;
        while (done < n) {
            // Each call asks for at most 1 GiB. That size fits gzread's unsigned count and int
            // result, as well as pread's size_t and ssize_t.
            const int64_t chunk = std::min<int64_t>(n - done, 1 << 30);
            if (m_gz) {
                const int got = gzread(m_gz, dst + done, static_cast<unsigned>(chunk));
                if (got < 0) {
                    int code = 0;
                    const char* message = gzerror(m_gz, &code);
                    fail(m_path, std::string("corrupt compressed data (") + (message ? message : "zlib error") + ")");
                }
                // gzread returns 0 both at a clean end and when the stream is cut short, so the
                // error state decides which it was.
                if (got == 0) {
                    checkCleanEnd();
                    break;
                }
                done += got;
            } else {
                // pread takes an explicit offset, so m_offset is the only record of the position,
                // and seek() only has to set it.
                const ssize_t got = ::pread(m_fd, dst + done, static_cast<size_t>(chunk), m_offset);
                if (got < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    fail(m_path, std::string("read error: ") + std::strerror(errno));
                }
                // End of file; the caller sees a count shorter than n.
                if (got == 0) {
                    break;
                }
                done += got;
                m_offset += got;
            }
        }
        return done;
    }

    void seek(int64_t offset)
    {
        if (m_gz) {
            // A forward gzseek decompresses and discards everything up to the offset.
            if (gzseek(m_gz, static_cast<z_off_t>(offset), SEEK_SET) < 0) {
                int code = 0;
                const char* message = gzerror(m_gz, &code);
                fail(m_path, std::string("corrupt compressed data (") + (message ? message : "seek failed") + ")");
            }
        } else {
            m_offset = offset;
        }
    }

    // Reads on to the end of a compressed stream, so that zlib checks the gzip trailer (CRC and
    // length): a damaged stream can inflate to the right number of wrong bytes, and only the
    // checksum behind the last volume tells.
    void verifyEnd()
    {
        if (!m_gz) {
            return;
        }
        unsigned char rest[4096];
        int64_t trailing = 0;
        int64_t got;
        // Reading runs until read() reports the end, where checkCleanEnd throws on a bad trailer.
        // The loop also stops once 16 MiB of extra data has gone by.
        while ((got = read(rest, sizeof rest)) > 0 && trailing < (int64_t(1) << 24)) {
            trailing += got;
        }
    }

private:
    // zlib reports a stream cut short as an end of data; tell it apart from a clean end.
    void checkCleanEnd()
    {
        int code = Z_OK;
        const char* message = gzerror(m_gz, &code);
        if (code != Z_OK && code != Z_STREAM_END) {
            fail(m_path,
                 std::string("corrupt or truncated compressed data (") + (message ? message : "zlib error") + ")");
        }
    }

    std::string m_path;
    // Set to -1 once m_gz owns the descriptor.
    int m_fd = -1;
    gzFile m_gz = nullptr;
    int64_t m_fileSize = 0;
    // Used only for plain files.
    int64_t m_offset = 0;
};

bool NiftiHeader::hasScaling() const
{
    // A slope of 0 (or NaN) is the format's "no scaling"; 1 and 0 change nothing.
    return std::isfinite(sclSlope) && sclSlope != 0.0 && !(sclSlope == 1.0 && sclInter == 0.0);
}

std::optional<double> NiftiHeader::repetitionTimeSeconds() const
{
    // pixdim holds pixdim[1..7], so index 3 is the time step. For example, a step of 2000 in
    // NIFTI_UNITS_MSEC gives 2.0 seconds.
    const double step = pixdim[3];
    if (!(std::isfinite(step) && step > 0.0)) {
        return std::nullopt;
    }
    switch (timeUnit) {
    case NIFTI_UNITS_SEC: return step;
    case NIFTI_UNITS_MSEC: return step / 1e3;
    case NIFTI_UNITS_USEC: return step / 1e6;
    default: return std::nullopt;
    }
}

namespace {

// Fields shared by both versions, filled from either header struct.
template <typename H> void copyCommonFields(const H& h, NiftiHeader& out)
{
    // The header's dim[1..7] and pixdim[1..7] move to 0-based arrays, so the header's dim[1]
    // becomes out.dim[0].
    out.rank = static_cast<int>(h.dim[0]);
    for (int i = 0; i < 7; ++i) {
        out.dim[i] = static_cast<int64_t>(h.dim[i + 1]);
        out.pixdim[i] = static_cast<double>(h.pixdim[i + 1]);
    }
    out.datatype = h.datatype;
    out.sclSlope = h.scl_slope;
    out.sclInter = h.scl_inter;
    out.spaceUnit = XYZT_TO_SPACE(h.xyzt_units);
    out.timeUnit = XYZT_TO_TIME(h.xyzt_units);
    // The sform wins over the qform. Only the top three rows are written, so the bottom row keeps
    // the identity's 0 0 0 1.
    if (h.sform_code > 0) {
        out.affineSource = AffineSource::Sform;
        for (int c = 0; c < 4; ++c) {
            out.voxelToWorld(0, c) = h.srow_x[c];
            out.voxelToWorld(1, c) = h.srow_y[c];
            out.voxelToWorld(2, c) = h.srow_z[c];
        }
    } else if (h.qform_code > 0) {
        out.affineSource = AffineSource::Qform;
        // A negative pixdim[0] gives qfac -1, which flips the third axis as the format defines.
        const double qfac = h.pixdim[0] < 0 ? -1.0 : 1.0;
        const nifti_dmat44 m = nifti_quatern_to_dmat44(h.quatern_b, h.quatern_c, h.quatern_d, h.qoffset_x, h.qoffset_y,
                                                       h.qoffset_z, h.pixdim[1], h.pixdim[2], h.pixdim[3], qfac);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                out.voxelToWorld(r, c) = m.m[r][c];
            }
        }
    } else {
        // With no world space, the affine is a diagonal of the voxel spacing, and any spacing that
        // is not positive becomes 1.
        out.affineSource = AffineSource::None;
        out.voxelToWorld = Eigen::Matrix4d::Identity();
        for (int i = 0; i < 3; ++i) {
            out.voxelToWorld(i, i) = h.pixdim[i + 1] > 0 ? static_cast<double>(h.pixdim[i + 1]) : 1.0;
        }
    }
}

void checkHeader(const std::string& path, NiftiHeader& h)
{
    if (h.rank < 1 || h.rank > 7) {
        fail(path, "corrupt header: dim[0] is " + std::to_string(h.rank) + " (must be 1 to 7)");
    }
    for (int i = 0; i < 7; ++i) {
        // Dimensions past the rank are set to 1, so voxelsPerVolume() and volumes() can multiply
        // without looking at the rank. A 3D image therefore has volumes() == 1.
        if (i >= h.rank) {
            h.dim[i] = 1;
        } else if (h.dim[i] < 1) {
            fail(path, "corrupt header: dim[" + std::to_string(i + 1) + "] is " + std::to_string(h.dim[i]));
        }
    }
    // Only the fifth to seventh dimensions must be 1. A 64x64x30x200x2 image is refused.
    for (int i = 4; i < 7; ++i) {
        if (h.dim[i] > 1) {
            std::ostringstream dims;
            for (int k = 0; k < h.rank; ++k) {
                dims << (k ? "x" : "") << h.dim[k];
            }
            fail(path, "has " + std::to_string(h.rank) + " dimensions (" + dims.str() +
                           "); expected a 3D image or a 4D series");
        }
    }
    h.bytesPerVoxel = storedBytes(h.datatype);
    if (h.bytesPerVoxel == 0) {
        fail(path,
             "unsupported datatype " + datatypeName(h.datatype) + "; integer, float32 and float64 images are read");
    }
    // Bytes per voxel times the first four dimensions must fit in int64. That keeps later products
    // such as volumeBytes * volumes() from overflowing.
    int64_t total = h.bytesPerVoxel;
    for (int i = 0; i < 4; ++i) {
        if (__builtin_mul_overflow(total, h.dim[i], &total)) {
            fail(path, "corrupt header: the dimensions overflow");
        }
    }
    // A non-finite intercept is read as 0, so a valid slope does not turn every voxel into NaN.
    if (!std::isfinite(h.sclInter)) {
        h.sclInter = 0.0;
    }
}

} // namespace

NiftiHeader readNiftiHeader(const std::string& path)
{
    // This builds a whole reader, but its voxel buffer is only allocated in nextVolume, so the
    // cost is the header plus the size checks.
    NiftiReader reader(path);
    return reader.header();
}

NiftiReader::NiftiReader(const std::string& path)
    : m_path(path)
    , m_stream(std::make_unique<Stream>(path))
{
    // The buffer is zeroed and sized for a NIfTI-2 header. Only the NIfTI-1 size is read at first,
    // and the rest is read once the size field asks for version 2.
    unsigned char raw[kNifti2HeaderSize];
    std::memset(raw, 0, sizeof raw);
    const int64_t got = m_stream->read(raw, kNifti1HeaderSize);
    if (got < 4) {
        fail(path, "not a NIfTI file (empty or too short for a header)");
    }
    int32_t size;
    std::memcpy(&size, raw, 4);
    bool swapped = false;
    // The size field is tried as read first, then byte-swapped. The swapped flag later drives both
    // the header swap and the per-voxel swap.
    if (size != kNifti1HeaderSize && size != kNifti2HeaderSize) {
        size = byteSwapped32(size);
        swapped = true;
        if (size != kNifti1HeaderSize && size != kNifti2HeaderSize) {
            fail(path, "not a NIfTI file (no NIfTI-1 or NIfTI-2 header size at its start)");
        }
    }
    // A NIfTI-1 header needs all 348 bytes, and a NIfTI-2 header needs 192 more.
    if (got < kNifti1HeaderSize ||
        (size == kNifti2HeaderSize &&
         m_stream->read(raw + kNifti1HeaderSize, size - kNifti1HeaderSize) != size - kNifti1HeaderSize)) {
        fail(path, "truncated header");
    }
    m_header.byteSwapped = swapped;
    if (size == kNifti1HeaderSize) {
        nifti_1_header h;
        std::memcpy(&h, raw, sizeof h);
        // The comparison covers four bytes, the terminating null included.
        if (std::memcmp(h.magic, "ni1", 4) == 0) {
            fail(path, "is the header of a .hdr/.img pair; a single-file .nii or .nii.gz is needed");
        }
        if (std::memcmp(h.magic, "n+1", 4) != 0) {
            fail(path, "not a NIfTI file (NIfTI-1 magic missing)");
        }
        if (swapped) {
            nifti_swap_as_nifti1(&h);
        }
        m_header.version = 1;
        copyCommonFields(h, m_header);
        // The comparisons also reject NaN, since it fails both. The upper bound keeps the
        // float-to-int64 cast defined.
        if (!(h.vox_offset >= kNifti1HeaderSize && h.vox_offset < 1e12f)) {
            fail(path, "corrupt header: voxel offset " + std::to_string(h.vox_offset));
        }
        m_header.voxOffset = static_cast<int64_t>(h.vox_offset);
    } else {
        nifti_2_header h;
        std::memcpy(&h, raw, sizeof h);
        // All eight signature bytes must match. If only the first four do, the later bytes were
        // altered, and the message reports that.
        if (std::memcmp(h.magic, "n+2\0\r\n\032\n", 8) != 0) {
            if (std::memcmp(h.magic, "n+2", 4) == 0) {
                fail(path, "corrupt header: NIfTI-2 signature damaged (line-ending conversion?)");
            }
            fail(path, std::memcmp(h.magic, "ni2", 4) == 0
                           ? "is the header of a .hdr/.img pair; a single-file .nii or .nii.gz is needed"
                           : "not a NIfTI file (NIfTI-2 magic missing)");
        }
        if (swapped) {
            nifti_swap_as_nifti2(&h);
        }
        m_header.version = 2;
        copyCommonFields(h, m_header);
        if (h.vox_offset < kNifti2HeaderSize) {
            fail(path, "corrupt header: voxel offset " + std::to_string(h.vox_offset));
        }
        m_header.voxOffset = h.vox_offset;
    }
    checkHeader(path, m_header);

    const int64_t volumeBytes = m_header.voxelsPerVolume() * m_header.bytesPerVoxel;
    if (m_stream->compressed()) {
        // The decompressed size is unknown here, so the check bounds it by the ratio. For example,
        // a 1 MB .nii.gz cannot describe more than about 1032 MB per volume. Only one volume is
        // checked; a later shortfall is caught in nextVolume.
        if (volumeBytes / kMaxDeflateRatio > m_stream->fileSize()) {
            fail(path, "corrupt or truncated: the header describes " + std::to_string(volumeBytes) +
                           " bytes per volume, more than a compressed file of " + std::to_string(m_stream->fileSize()) +
                           " bytes can hold");
        }
    } else {
        int64_t needed = 0;
        // A plain file must hold the offset plus every volume. For example, 64x64x30 int16 at
        // offset 352 with 200 volumes needs 245760*200+352 = 49152352 bytes.
        if (__builtin_add_overflow(m_header.voxOffset, volumeBytes * m_header.volumes(), &needed)) {
            fail(path, "corrupt header: voxel offset " + std::to_string(m_header.voxOffset));
        }
        if (m_stream->fileSize() < needed) {
            fail(path, "truncated: the header describes " + std::to_string(needed) + " bytes (" +
                           std::to_string(m_header.volumes()) + " volumes), the file holds " +
                           std::to_string(m_stream->fileSize()));
        }
    }
    // The stream is left at the first voxel. For gzip this decompresses the bytes between the
    // header and the data.
    m_stream->seek(m_header.voxOffset);
}

NiftiReader::~NiftiReader() = default;

bool NiftiReader::nextVolume(const std::function<void(int64_t, int64_t)>& onPart)
{
    if (m_next >= m_header.volumes()) {
        return false;
    }
    const int64_t voxels = m_header.voxelsPerVolume();
    const int64_t width = m_header.bytesPerVoxel;
    const int64_t step = partVoxels();
    // Allocated on first use, so that reading only the header costs no volume of memory.
    m_buffer.resize(static_cast<size_t>(voxels * width));
    for (int64_t first = 0; first < voxels; first += step) {
        // The last part may be shorter. For example, int16 gives parts of 65536 voxels, so 122880
        // voxels arrive as 65536 and then 57344.
        const int64_t count = std::min(step, voxels - first);
        unsigned char* part = m_buffer.data() + first * width;
        const int64_t got = m_stream->read(part, count * width);
        // Any short read means truncation, and the message gives the byte within the volume where
        // the data ran out.
        if (got != count * width) {
            fail(m_path, "truncated: volume " + std::to_string(m_next + 1) + " of " +
                             std::to_string(m_header.volumes()) + " ends after " + std::to_string(first * width + got) +
                             " of " + std::to_string(voxels * width) + " bytes");
        }
        // Each part is swapped before onPart sees it, so callbacks always get this machine's byte
        // order.
        if (m_header.byteSwapped && width > 1) {
            swapInPlace(part, count, static_cast<int>(width));
        }
        if (onPart) {
            onPart(first, count);
        }
    }
    // The trailer is checked only after the last volume, once the whole stream has been read.
    if (++m_next == m_header.volumes()) {
        m_stream->verifyEnd();
    }
    return true;
}

void NiftiReader::rewind()
{
    // A gzip stream is reopened rather than seeked backward. For a plain file, seek only resets
    // the offset.
    if (m_stream->compressed()) {
        m_stream = std::make_unique<Stream>(m_path);
    }
    m_stream->seek(m_header.voxOffset);
    m_next = 0;
}

void NiftiReader::volume(std::vector<double>& out) const
{
    // This also applies after rewind(): the buffer still holds bytes, but out is left empty.
    if (m_next == 0) {
        out.clear(); // nothing read yet
        return;
    }
    out.resize(static_cast<size_t>(m_header.voxelsPerVolume()));
    const bool scaled = m_header.hasScaling();
    const double slope = m_header.sclSlope;
    const double inter = m_header.sclInter;
    // The datatype was already accepted by checkHeader, so the throwing branch of visitStoredType
    // is not reached here.
    visitStoredType(m_header.datatype, rawVolume(), [&](auto* values) {
        const size_t n = out.size();
        for (size_t i = 0; i < n; ++i) {
            const double v = static_cast<double>(values[i]);
            out[i] = scaled ? slope * v + inter : v;
        }
    });
}

} // namespace engine
