#pragma once

// Field access into the host's byte records. The records are plain byte images the
// host fills; fields are little-endian int32/float32 at fixed offsets, texts are
// NUL-terminated but never trusted to be: a read stops at the record's end.

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace hostrec {

// Sizes of the byte records the plug-in hands to the host to fill.
constexpr int VtcHeaderSize = 848;
constexpr int VoiSetHeaderSize = 312;
constexpr int VoiRecordSize = 264;
constexpr int ProtocolHeaderSize = 596;
constexpr int ConditionRecordSize = 280;
constexpr int VmrMainHeaderSize = 1024;

// Document type of an anatomical volume (VMR) in the host's workspace.
constexpr int VmrDocumentType = 3;
// Region sets in a mirrored reference space store coordinates about this origin.
constexpr int MirrorOrigin = 128;

// VTC header
constexpr int VtcVolumes = 4;
constexpr int VtcXStart = 20, VtcXEnd = 24, VtcYStart = 28, VtcYEnd = 32, VtcZStart = 36, VtcZEnd = 40;
constexpr int VtcResolution = 44;
constexpr int VtcDataType = 48;
constexpr int VtcLinkedProtocols = 320;
constexpr int VtcLinkedProtocolPath = 324;
// Region-set header
constexpr int VoiSetCount = 0;
constexpr int VoiSetReferenceSpace = 272;
constexpr int VoiSetVoxelSize = 280; // three floats
// Region record
constexpr int VoiVoxels = 0;
constexpr int VoiName = 4;
// Protocol header
constexpr int PrtConditions = 0;
constexpr int PrtExperimentName = 265;
constexpr int PrtTimeResolution = 568;
// Condition record
constexpr int CondName = 0;
constexpr int CondIntervals = 256;
constexpr int CondStarts = 264;
constexpr int CondEnds = 272;

inline int32_t readInt(const unsigned char* record, int size, int offset)
{
    int32_t v = 0;
    if (offset >= 0 && offset + 4 <= size)
        std::memcpy(&v, record + offset, 4);
    return v;
}

inline float readFloat(const unsigned char* record, int size, int offset)
{
    float v = 0.f;
    if (offset >= 0 && offset + 4 <= size)
        std::memcpy(&v, record + offset, 4);
    return v;
}

inline const void* readPointer(const unsigned char* record, int size, int offset)
{
    const void* p = nullptr;
    if (offset >= 0 && offset + static_cast<int>(sizeof(p)) <= size)
        std::memcpy(&p, record + offset, sizeof(p));
    return p;
}

// The bytes of a NUL-terminated text starting at `offset`, cut at the record's end.
inline QByteArray readText(const unsigned char* record, int size, int offset)
{
    if (offset < 0 || offset >= size)
        return QByteArray();
    const char* begin = reinterpret_cast<const char*>(record + offset);
    const void* nul = std::memchr(begin, 0, static_cast<size_t>(size - offset));
    const int length = nul ? static_cast<int>(static_cast<const char*>(nul) - begin) : size - offset;
    return QByteArray(begin, length);
}

} // namespace hostrec
