#pragma once

// The voxel copy behind Varnholt_Plugin::loadSubject, exposed so that tests and the
// loading benchmark can drive it on host-shaped data without a host.

#include "connectivity/matrixtypes.h"

#include <cstdint>
#include <vector>

namespace voxelcopy {

// The VTC box as read from the host's VTC header.
struct VtcGeometry
{
    int volumes = 0;
    int xStart = 0, yStart = 0, zStart = 0;
    int resolution = 0;
    int dimX = 0, dimY = 0, dimZ = 0; // (end - start) / resolution, integer division
};

VtcGeometry geometryFromHeader(const unsigned char* header);

// floor(v + 0.5): halves go up, also for negative values.
double nearest(double v);

// Element offset of voxel (c0, c1, c2)'s first volume in the host's data array, or -1
// when it falls outside the box. `mirrored`: the region set's reference-space code is
// above 2, so (a, b, c) = (128 - c1, 128 - c2, 128 - c0).
int64_t voxelOffset(const VtcGeometry& g, int c0, int c1, int c2, bool mirrored);

struct RegionCopy
{
    Matrix matrix; // voxels inside the box x volumes; 1 x volumes of zeros when none
    int skipped = 0;
};

// One region's voxels x volumes matrix, read straight out of the host's data array
// (`data` holds int16 when `int16Data`, else float). `coords`: three ints per voxel.
RegionCopy copyRegion(const VtcGeometry& g, const void* data, bool int16Data, const int* coords, int voxels,
                      bool mirrored);

} // namespace voxelcopy
