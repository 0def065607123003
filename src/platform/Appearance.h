#pragma once

#include <QObject>

class QPalette;

namespace platform {

enum class ColorScheme { light, dark };

// The desktop's appearance and the accessibility settings that change how the program draws.
class Appearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ColorScheme scheme() const = 0;
    // Animations are left out.
    virtual bool reduceMotion() const = 0;
    // Backdrops are drawn solid instead of translucent.
    virtual bool reduceTransparency() const = 0;

Q_SIGNALS:
    // Any of the three changed.
    void changed();
};

// Dark when the palette's window colour is dark.
ColorScheme schemeOf(const QPalette& palette);

} // namespace platform
