#pragma once

// In-memory form of the host's data documents. The file readers (hostfiles.h) fill
// these; the mv* entry points serve them to the plug-in as the host's byte records.

#include "hostexport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

struct MORVANEHOST_EXPORT VtcData
{
    QString path;
    int volumes = 0;
    int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
    int resolution = 1;
    int dataType = 2;          // 1 = int16, anything else = float32
    QString linkedProtocol;    // empty: none
    std::vector<float> floats; // used when dataType != 1
    std::vector<int16_t> ints; // used when dataType == 1

    int dimX() const { return axisLength(xStart, xEnd); }
    int dimY() const { return axisLength(yStart, yEnd); }
    int dimZ() const { return axisLength(zStart, zEnd); }
    // Element count the header promises: volumes * dimX * dimY * dimZ; 0 when the
    // header is inconsistent or the product does not fit.
    size_t expectedElements() const;

private:
    // Header values come from files: compute in 64 bits so that no box overflows.
    int axisLength(int start, int end) const
    {
        if (resolution <= 0)
            return 0;
        const long long length = (static_cast<long long>(end) - start) / resolution;
        return length < 0 || length > 0x7fffffff ? 0 : static_cast<int>(length);
    }
};

struct VoiRegion
{
    QString name;
    std::vector<int> coords; // three ints per voxel
    int voxelCount() const { return static_cast<int>(coords.size() / 3); }
};

struct VoiSet
{
    QString path;
    int referenceSpace = 2; // above 2: mirrored coordinate mapping in the plug-in
    float voxelSize[3] = {1.f, 1.f, 1.f};
    std::vector<VoiRegion> regions;
};

struct ProtocolCondition
{
    QString name;
    std::vector<int> starts;
    std::vector<int> ends;
};

struct ProtocolData
{
    QString path;
    QString experimentName;
    int timeResolution = 1;
    std::vector<ProtocolCondition> conditions;
};

} // namespace morvane
