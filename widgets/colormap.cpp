#include "colormap.h"

float jet_interpolate(float v, float y0, float x0, float y1, float x1)
{
    return (y1 - y0) * (v - x0) / (x1 - x0) + y0;
}

float jet_base(float v)
{
    // Every comparison with NaN is false, so NaN falls through to 0.
    if (v <= -0.75f)
        return 0.0f;
    if (v <= -0.25f)
        return jet_interpolate(v, 0.0f, -0.75f, 1.0f, -0.25f);
    if (v <= 0.25f)
        return 1.0f;
    if (v <= 0.75f)
        return jet_interpolate(v, 1.0f, 0.25f, 0.0f, 0.75f);
    return 0.0f;
}

namespace Colormap {

QColor jet(double x)
{
    // The channel shifts are taken in double before narrowing, the ramps in single precision.
    return QColor::fromRgbF(jet_base(static_cast<float>(x - 0.5)), jet_base(static_cast<float>(x)),
                            jet_base(static_cast<float>(x + 0.5)), 1.0);
}

QColor undefinedColour()
{
    return QColor(160, 160, 160);
}

QHash<QString, QColor> conditionColours(const QStringList& names)
{
    QStringList distinct;
    for (const QString& name : names) {
        if (!distinct.contains(name))
            distinct.append(name);
    }
    constexpr double hueSpread = 222.4922359499622; // 360 divided by the golden ratio
    QHash<QString, QColor> colours;
    const int count = distinct.size();
    for (int k = 0; k < count; ++k)
        colours.insert(distinct.at(k), QColor::fromHsv(static_cast<int>(k * hueSpread / count), 127, 242, 255));
    return colours;
}

QString styleSheet(const char* property, const QColor& colour)
{
    return QStringLiteral("%1: rgb(%2, %3, %4);")
        .arg(QLatin1String(property))
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

} // namespace Colormap
