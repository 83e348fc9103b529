#pragma once
// NIfTI-1 and NIfTI-2 images (.nii, .nii.gz) read volume by volume, so that a run of any length
// needs one volume of memory. The file named is the file read: no sibling with another suffix
// is ever consulted.
#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// A file that cannot be read as the image asked for; the message names the file and the reason.
class NiftiError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the voxel-to-world affine came from: the sform when its code is > 0, else the qform,
// else neither (the affine is then only the voxel spacing and places nothing in world space).
enum class AffineSource { Sform, Qform, None };

struct NiftiHeader
{
    int version = 1;                // 1 or 2
    int rank = 0;                   // dim[0]
    std::array<int64_t, 7> dim{};   // dim[1..7]; unused entries are 1
    std::array<double, 7> pixdim{}; // pixdim[1..7]
    int datatype = 0;               // NIFTI_TYPE_* code
    int bytesPerVoxel = 0;
    int64_t voxOffset = 0;    // byte offset of the first voxel
    bool byteSwapped = false; // stored in the other byte order than this machine's
    double sclSlope = 0.0;    // as stored: 0 (or non-finite) means "no scaling"
    double sclInter = 0.0;
    int spaceUnit = 0; // NIFTI_UNITS_* of pixdim[1..3]
    int timeUnit = 0;  // NIFTI_UNITS_* of pixdim[4]
    AffineSource affineSource = AffineSource::None;
    Eigen::Matrix4d voxelToWorld = Eigen::Matrix4d::Identity();

    int64_t voxelsPerVolume() const { return dim[0] * dim[1] * dim[2]; }
    // Volumes along the fourth axis (1 for a 3D image).
    int64_t volumes() const { return dim[3]; }
    bool hasScaling() const;
    // pixdim[4] in seconds when the header states a time unit (s, ms, us) and a positive step;
    // empty otherwise, since a bare number could be seconds or milliseconds.
    std::optional<double> repetitionTimeSeconds() const;
};

// Reads and checks only the header. Throws NiftiError.
NiftiHeader readNiftiHeader(const std::string& path);

// Streams the voxel data one volume at a time. A volume is the contiguous block of
// dim[1]*dim[2]*dim[3] voxels, x fastest. Throws NiftiError on a corrupt or truncated file.
class NiftiReader
{
public:
    explicit NiftiReader(const std::string& path);
    ~NiftiReader();
    NiftiReader(const NiftiReader&) = delete;
    NiftiReader& operator=(const NiftiReader&) = delete;

    const std::string& path() const { return m_path; }
    const NiftiHeader& header() const { return m_header; }
    // Index of the volume nextVolume() reads next.
    int64_t position() const { return m_next; }

    // Reads the next volume into the reader's buffer, in this machine's byte order and the
    // stored datatype (unscaled). False after the last volume. The volume arrives in parts of
    // about partBytes(); `onPart(firstVoxel, voxels)`, when set, is called as each part lands,
    // so that work on it finds it still in cache rather than after the whole volume passed.
    bool nextVolume(const std::function<void(int64_t, int64_t)>& onPart = {});
    static constexpr int64_t partBytes() { return 128 * 1024; }
    int64_t partVoxels() const { return std::max<int64_t>(1, partBytes() / m_header.bytesPerVoxel); }
    // Back to volume 0.
    void rewind();

    // The volume last read, as stored (see header().datatype), valid until the next call.
    const void* rawVolume() const { return m_buffer.data(); }
    // The volume last read as doubles with scl_slope/scl_inter applied (empty before the first
    // nextVolume()); `out` is resized and its storage reused between calls.
    void volume(std::vector<double>& out) const;

private:
    class Stream;
    std::string m_path;
    NiftiHeader m_header;
    std::unique_ptr<Stream> m_stream;
    std::vector<unsigned char> m_buffer;
    int64_t m_next = 0;
};

// The stored datatypes read (NIFTI_TYPE_* codes): every integer type, float32 and float64.
namespace niftitype {
constexpr int UInt8 = 2, Int16 = 4, Int32 = 8, Float32 = 16, Float64 = 64, Int8 = 256, UInt16 = 512, UInt32 = 768,
              Int64 = 1024, UInt64 = 1280;
} // namespace niftitype

// Calls f(const T* values) with the raw volume seen as its stored C++ type, so that a loop over
// voxels is compiled once per type instead of converting every voxel through a switch.
template <typename F> void visitStoredType(int datatype, const void* data, F&& f)
{
    switch (datatype) {
    case niftitype::UInt8: f(static_cast<const uint8_t*>(data)); break;
    case niftitype::Int8: f(static_cast<const int8_t*>(data)); break;
    case niftitype::Int16: f(static_cast<const int16_t*>(data)); break;
    case niftitype::UInt16: f(static_cast<const uint16_t*>(data)); break;
    case niftitype::Int32: f(static_cast<const int32_t*>(data)); break;
    case niftitype::UInt32: f(static_cast<const uint32_t*>(data)); break;
    case niftitype::Int64: f(static_cast<const int64_t*>(data)); break;
    case niftitype::UInt64: f(static_cast<const uint64_t*>(data)); break;
    case niftitype::Float32: f(static_cast<const float*>(data)); break;
    case niftitype::Float64: f(static_cast<const double*>(data)); break;
    default: throw NiftiError("unsupported NIfTI datatype " + std::to_string(datatype));
    }
}

} // namespace engine
