#pragma once

#include "platform/Appearance.h"
#include "platform/x11/CompositingWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

namespace platform::x11 {

// The desktop's appearance: dark when the application palette's window colour is dark or the
// desktop portal prefers dark; Reduce Motion when the portal says the desktop's animations are off;
// Reduce Transparency whenever no compositing manager owns _NET_WM_CM_S<screen>, since without
// one nothing translucent can show what lies behind it. Follows changes of all three.
class DesktopAppearance final : public Appearance {
    Q_OBJECT
public:
    explicit DesktopAppearance(EventConnection& events, QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    ColorScheme scheme() const override { return scheme_; }
    bool reduceMotion() const override { return reduceMotion_; }
    bool reduceTransparency() const override { return !compositing_.managerRuns(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void portalSettingChanged(const QDBusMessage& message);

private:
    void readPortal(const QString& group, const QString& key);
    void takePortalValue(const QString& group, const QString& key, const QVariant& value);
    // Recomputes what follows from the sources; announces a change once.
    void update();

    QDBusConnection bus_;
    CompositingWatch compositing_;
    std::optional<uint> portalColorScheme_; // 0 no preference, 1 dark, 2 light
    std::optional<bool> portalAnimations_;
    ColorScheme scheme_ = ColorScheme::light;
    bool reduceMotion_ = false;
    bool lastCompositing_ = false;
    bool announced_ = false; // the first computation is no change
};

} // namespace platform::x11
