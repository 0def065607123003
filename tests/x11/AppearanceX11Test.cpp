/*
 * Checks where the desktop's appearance comes from: transparency from the presence of a
 * compositing manager, the colour scheme from the application palette or the desktop portal, and
 * motion from the portal. The first two tests hand over a D-Bus connection name that is never
 * opened, which leaves the portal out. The last one starts a bus of its own, serves a fake portal
 * on one connection and gives the appearance object another, so that answers and signals really
 * cross the bus.
 */
#include "platform/x11/DesktopAppearance.h"
#include "platform/x11/XConnection.h"
#include "x11support/Compositors.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using platform::ColorScheme;
using platform::x11::Connection;
using platform::x11::DesktopAppearance;
using platform::x11::EventConnection;

namespace {

// The desktop portal's settings, served on a private bus.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by group and key with a slash between, as in
    // "org.freedesktop.appearance/color-scheme".
    QMap<QString, QVariant> values;

public Q_SLOTS:
    // As the portal answers: the value inside one variant more; an error for a setting it lacks.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        const QString name = group + QLatin1Char('/') + key;
        if (!values.contains(name)) {
            // Sending the error marks the call as answered, so the empty value returned next does
            // not go out as a second reply.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(name))));
    }

Q_SIGNALS:
    // The value sits in a single variant here, unlike the doubled one that Read returns.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// Owns a dbus-daemon for as long as it lives. The address is the first line the daemon prints; if
// it does not start, or prints nothing within five seconds, the address stays empty and isUp() is
// false.
class PrivateBus {
public:
    PrivateBus()
    {
        // Without forking, the daemon stays this process's child, so the destructor's kill reaches
        // it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // The name is Qt's own label within the process: different names give separate connections to
    // the same bus. The destructor closes them by these names, so a new one must be added there.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }
    bool isUp() const { return !address_.isEmpty(); }

private:
    QProcess daemon_;
    QString address_;
};

class Appearance : public testing::Test {
protected:
    void SetUp() override
    {
        events = EventConnection::open();
        ASSERT_NE(events, nullptr);
        // The palette belongs to the whole application, so it is put back after each test.
        saved = QApplication::palette();
        QPalette light;
        // An explicit light window colour keeps the starting scheme independent of the desktop's
        // theme.
        light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(light);
    }
    void TearDown() override { QApplication::setPalette(saved); }

    std::unique_ptr<EventConnection> events;
    QPalette saved;
};

} // namespace

TEST_F(Appearance, TransparencyIsReducedWhileNoCompositingManagerRuns)
{
    DesktopAppearance appearance(*events, QDBusConnection(QStringLiteral("none")));
    EXPECT_TRUE(appearance.reduceTransparency());
    QSignalSpy changed(&appearance, &platform::Appearance::changed);
    {
        // Lives only in this block; its end is what makes transparency reduced again below.
        testsupport::SelectionOnlyCompositor compositor;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !appearance.reduceTransparency(); }, 5000));
        EXPECT_EQ(changed.count(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.reduceTransparency(); }, 5000));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Appearance, DarkFollowsTheApplicationPalette)
{
    DesktopAppearance appearance(*events, QDBusConnection(QStringLiteral("none")));
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_FALSE(appearance.reduceMotion());
    QSignalSpy changed(&appearance, &platform::Appearance::changed);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x22, 0x25));
    QApplication::setPalette(dark);
    // Checked without waiting: the new palette must have taken effect by the time setPalette
    // returns.
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Appearance, ThePortalsPreferenceAndAnimationSettingCount)
{
    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    FakePortal portal;
    FakePortal* settings = &portal;
    // The palette is light, so the dark scheme awaited below can come only from this value.
    settings->values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = QVariant::fromValue(1u);
    // The object is registered before the service name, so whoever finds the name finds the object
    // too.
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    DesktopAppearance appearance(*events, bus.connect(QStringLiteral("client")));
    // The first answer comes later: the portal is asked without blocking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.scheme() == ColorScheme::dark; }, 5000));
    EXPECT_FALSE(appearance.reduceMotion()); // the portal has no such setting

    // Watching starts after the first answer, so only the two signals below are counted.
    QSignalSpy changed(&appearance, &platform::Appearance::changed);
    // The stored value stays 1, so the light scheme must come from the 2 in the signal; reading
    // the setting again would give dark.
    Q_EMIT settings->SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                    QDBusVariant(QVariant::fromValue(2u)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.scheme() == ColorScheme::light; }, 5000));
    // The sense is reversed: animations switched off means reduced motion.
    Q_EMIT settings->SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                    QDBusVariant(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance.reduceMotion(); }, 5000));
    EXPECT_EQ(changed.count(), 2);
}

#include "AppearanceX11Test.moc"
