#pragma once

// Small helpers shared by the visualisation tests: sample matrices, an independent
// spanning-tree mask and screenshot saving with a "something was drawn" check.

#include "connectivity/matrixtypes.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <limits>
#include <vector>

namespace vis {

inline QString screenshotDir()
{
    const QString dir = QStringLiteral(VARNHOLT_BINARY_DIR "/screenshots/vis");
    QDir().mkpath(dir);
    return dir;
}

inline QStringList regionNames(int n)
{
    static const char* const base[] = {"Precuneus L", "Precuneus R", "Insula L",   "Insula R",  "ACC",
                                       "PCC",         "Thalamus L",  "Thalamus R", "Caudate L", "Caudate R"};
    QStringList names;
    for (int k = 0; k < n; ++k)
        names << (k < 10 ? QString::fromLatin1(base[k]) : QStringLiteral("Region %1").arg(k + 1));
    return names;
}

// Symmetric, zero diagonal, entries spread over 0.05 .. 0.95 by a fixed linear
// congruential sequence.
inline Matrix sampleMatrix(int n, std::uint32_t seed)
{
    Matrix m = Matrix::Zero(n, n);
    std::uint32_t state = seed;
    for (int r = 0; r < n; ++r) {
        for (int c = r + 1; c < n; ++c) {
            state = state * 1664525u + 1013904223u;
            const float v = 0.05f + 0.9f * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
            m(r, c) = m(c, r) = v;
        }
    }
    return m;
}

// Maximum-weight spanning tree by Prim's algorithm, as a symmetric 0/1 mask.
inline MatrixI spanningTreeMask(const Matrix& m)
{
    const int n = static_cast<int>(m.rows());
    MatrixI mask = MatrixI::Zero(n, n);
    if (n == 0)
        return mask;
    std::vector<bool> in(static_cast<size_t>(n), false);
    in[0] = true;
    for (int added = 1; added < n; ++added) {
        int bestR = -1, bestC = -1;
        float best = -std::numeric_limits<float>::infinity();
        for (int r = 0; r < n; ++r) {
            if (!in[static_cast<size_t>(r)])
                continue;
            for (int c = 0; c < n; ++c) {
                if (in[static_cast<size_t>(c)] || m(r, c) == 0.0f)
                    continue;
                if (m(r, c) > best) {
                    best = m(r, c);
                    bestR = r;
                    bestC = c;
                }
            }
        }
        if (bestC < 0)
            break;
        in[static_cast<size_t>(bestC)] = true;
        mask(bestR, bestC) = mask(bestC, bestR) = 1;
    }
    return mask;
}

// Grabs the widget, saves it and checks that dark pixels (lines, text) were drawn.
inline bool saveAndCheck(QWidget* widget, const QString& path, int minDarkPixels = 200)
{
    QApplication::processEvents();
    const QPixmap pixmap = widget->grab();
    if (pixmap.isNull() || !pixmap.save(path, "PNG"))
        return false;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(line[x]) < 100 ? 1 : 0;
    }
    if (dark < minDarkPixels)
        qWarning("%s: only %d dark pixels", qPrintable(path), dark);
    return dark >= minDarkPixels;
}

} // namespace vis
