/*
 * Merges the application palette, two desktop portal settings read over D-Bus and the presence of
 * a compositing manager into one cached appearance. Palette events, accepted portal values and the
 * compositing callback all end in update(), which recomputes from what was last stored and signals
 * only a difference. Portal answers arrive after the constructor has returned, so the first result
 * rests on the palette and compositing alone; without a bus connection it stays that way.
 */
#include "platform/x11/DesktopAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>

namespace platform::x11 {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Settings.Read wraps the value in one variant more than the signal does.
QVariant unwrap(QVariant v)
{
    // A loop, since values come here at different depths; one without a wrapper is returned
    // unchanged.
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

DesktopAppearance::DesktopAppearance(EventConnection& events, QDBusConnection bus, QObject* parent)
    : Appearance(parent), bus_(std::move(bus)), compositing_(events, [this](bool) { update(); })
{
    if (bus_.isConnected()) {
        // The whole message: a slot taking QDBusVariant is refused here.
        bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(portalSettingChanged(QDBusMessage)));
        // Read after subscribing, so that a change made between the two steps still arrives as a
        // signal.
        readPortal(appearanceGroup, colorSchemeKey);
        readPortal(interfaceGroup, animationsKey);
    }
    qApp->installEventFilter(this);
    update();
}

void DesktopAppearance::readPortal(const QString& group, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << group << key;
    // Asynchronous: the portal may first have to be started.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
        // Deferred, because the watcher is still emitting the signal that runs this.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError())
            takePortalValue(group, key, reply.argumentAt<0>().variant());
    });
}

void DesktopAppearance::portalSettingChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    if (args.size() == 3)
        takePortalValue(args[0].toString(), args[1].toString(), args[2]);
}

void DesktopAppearance::takePortalValue(const QString& group, const QString& key, const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    // The type is checked first, so a value of another kind leaves the last good one in place.
    if (group == appearanceGroup && key == colorSchemeKey && value.canConvert<uint>())
        portalColorScheme_ = value.toUInt();
    else if (group == interfaceGroup && key == animationsKey && value.metaType() == QMetaType::fromType<bool>())
        portalAnimations_ = value.toBool();
    else
        return;
    update();
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return Appearance::eventFilter(watched, event);
}

void DesktopAppearance::update()
{
    // Either source is enough for dark: a dark palette stays dark even when the portal says 2.
    const ColorScheme scheme = schemeOf(QGuiApplication::palette()) == ColorScheme::dark || portalColorScheme_ == 1u
                                   ? ColorScheme::dark
                                   : ColorScheme::light;
    // An empty optional does not equal false, so an unanswered read leaves motion on.
    const bool reduceMotion = portalAnimations_ == false;
    const bool compositing = compositing_.managerRuns();
    // Compared before the fields are overwritten; they are overwritten before the signal, so its
    // receivers read the new values.
    const bool changed = scheme != scheme_ || reduceMotion != reduceMotion_ || compositing != lastCompositing_;
    scheme_ = scheme;
    reduceMotion_ = reduceMotion;
    lastCompositing_ = compositing;
    // The signal is qualified because the local bool of the same name hides it.
    if (changed && announced_)
        Q_EMIT Appearance::changed();
    announced_ = true;
}

} // namespace platform::x11
