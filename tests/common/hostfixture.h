#pragma once

// Helpers shared by the tests that drive the plug-in's loading code through the
// simulated host: tiny data sets written to real files, an independent reference for
// where a voxel's values live, and a guard that swaps one host entry point.

#include "hostfiles.h"
#include "hostworkspace.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <utility>

namespace fixture {

// value(x, y, z, t) unique per element, so a wrong index shows up as a wrong value.
inline float floatValue(int x, int y, int z, int t)
{
    return float(x) * 1000.f + float(y) * 100.f + float(z) * 10.f + float(t) * 0.25f;
}
inline int16_t intValue(int x, int y, int z, int t)
{
    return static_cast<int16_t>(x * 1000 + y * 100 + z * 10 + t - 3000);
}

inline morvane::VtcData makeVtc(int volumes, int xs, int ys, int zs, int dims[3], int resolution, bool int16)
{
    morvane::VtcData vtc;
    vtc.volumes = volumes;
    vtc.xStart = xs;
    vtc.xEnd = xs + dims[0] * resolution;
    vtc.yStart = ys;
    vtc.yEnd = ys + dims[1] * resolution;
    vtc.zStart = zs;
    vtc.zEnd = zs + dims[2] * resolution;
    vtc.resolution = resolution;
    vtc.dataType = int16 ? 1 : 2;
    const size_t n = size_t(volumes) * size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]);
    if (int16)
        vtc.ints.resize(n);
    else
        vtc.floats.resize(n);
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x)
                for (int t = 0; t < volumes; ++t) {
                    const size_t at = size_t(t) + size_t(volumes) * size_t((z * dims[1] + y) * dims[0] + x);
                    if (int16)
                        vtc.ints[at] = intValue(x, y, z, t);
                    else
                        vtc.floats[at] = floatValue(x, y, z, t);
                }
    return vtc;
}

// Where the host keeps voxel (c0, c1, c2)'s first value, written out independently of
// the plug-in's code: -1 outside the box.
inline long long expectedOffset(const morvane::VtcData& vtc, int referenceSpace, int c0, int c1, int c2)
{
    int a = c0, b = c1, c = c2;
    if (referenceSpace > 2) {
        a = 128 - c1;
        b = 128 - c2;
        c = 128 - c0;
    }
    auto axis = [&](int coordinate, int start) {
        const float v = (float(coordinate) - float(start)) / float(vtc.resolution);
        return static_cast<long long>(std::floor(double(v) + 0.5));
    };
    const long long x = axis(a, vtc.xStart), y = axis(b, vtc.yStart), z = axis(c, vtc.zStart);
    if (x < 0 || y < 0 || z < 0 || x >= vtc.dimX() || y >= vtc.dimY() || z >= vtc.dimZ())
        return -1;
    return (long long)vtc.volumes * ((z * vtc.dimY() + y) * vtc.dimX() + x);
}

inline float sample(const morvane::VtcData& vtc, long long at)
{
    return vtc.dataType == 1 ? float(vtc.ints[size_t(at)]) : vtc.floats[size_t(at)];
}

// Replaces one of the plug-in's host pointers for the guard's lifetime.
template <typename Fn> class SwapEntry
{
public:
    SwapEntry(Fn& slot, Fn replacement)
        : m_slot(slot)
        , m_saved(slot)
    {
        m_slot = replacement;
    }
    ~SwapEntry() { m_slot = m_saved; }
    SwapEntry(const SwapEntry&) = delete;
    SwapEntry& operator=(const SwapEntry&) = delete;

private:
    Fn& m_slot;
    Fn m_saved;
};

template <typename Fn> SwapEntry<Fn> swapEntry(Fn& slot, Fn replacement)
{
    return SwapEntry<Fn>(slot, replacement);
}

} // namespace fixture
