#pragma once

#include "fakes/FakeAppearance.h"
#include "look/DynamicColor.h"

#include <QColor>
#include <QImage>

// Installs a scripted desktop appearance for the length of a test.
class InstalledAppearance {
public:
    explicit InstalledAppearance(platform::ColorScheme scheme = platform::ColorScheme::light, bool reduceMotion = false,
                                 bool reduceTransparency = false)
        : appearance(scheme, reduceMotion, reduceTransparency)
    {
        look::installAppearance(&appearance);
    }
    ~InstalledAppearance() { look::installAppearance(nullptr); }

    fakes::FakeAppearance appearance;
};

// `over` painted at `opacity` on an opaque `under`, as 8-bit channels.
inline QColor blended(const QColor& over, const QColor& under, double opacity)
{
    const double a = over.alphaF() * opacity;
    const auto mix = [a](int o, int u) { return int(std::lround(o * a + u * (1 - a))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

inline std::string describe(const QColor& c)
{
    return c.name(QColor::HexArgb).toStdString();
}
