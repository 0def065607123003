#include "capture/EncodedCapture.h"
#include "fakes/FakeClock.h"
#include "platform/x11/QtClipboard.h"
#include "support/SharedXServer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace capture;

namespace {

QStringList targets(const testsupport::XServer& x)
{
    int rc = -1;
    const QByteArray out = x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                           QStringLiteral("-t"), QStringLiteral("TARGETS"), QStringLiteral("-o")}, &rc);
    EXPECT_EQ(rc, 0);
    QStringList list = QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list.sort();
    return list;
}

} // namespace

TEST(X11Clipboard, ServesExactlyTheEncodedBytesOfOneType)
{
    ASSERT_NE(testsupport::sharedXServer, nullptr);
    const testsupport::XServer& x = *testsupport::sharedXServer;
    fakes::FakeClock clock;
    QImage picture(320, 200, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 90, 180));
    auto encoded = EncodedCapture::encodeNow(picture, 2, CaptureFormat::png, clock, {});
    ASSERT_TRUE(encoded.hasValue());

    platform::x11::QtClipboard clipboard;
    auto count = EncodedCapture::copyToPasteboard(*encoded, clipboard);
    ASSERT_TRUE(count.hasValue());
    EXPECT_EQ(*count, clipboard.changeCount());

    // Besides the protocol's own targets, only the picture's type is offered.
    const QStringList protocol{QStringLiteral("MULTIPLE"), QStringLiteral("SAVE_TARGETS"), QStringLiteral("TARGETS"),
                               QStringLiteral("TIMESTAMP")};
    QStringList offered = targets(x);
    ASSERT_TRUE(offered.contains(QStringLiteral("image/png"))) << offered.join(QLatin1Char(' ')).toStdString();
    for (const QString& t : offered)
        EXPECT_TRUE(t == QStringLiteral("image/png") || protocol.contains(t)) << t.toStdString();

    for (int paste = 0; paste < 3; ++paste) {
        int rc = -1;
        const QByteArray bytes = x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                                 QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")}, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(bytes, encoded->data) << "paste " << paste;
    }
    EXPECT_EQ(clipboard.changeCount(), *count);
}

TEST(X11Clipboard, AnotherOwnerMovesTheChangeCountOnce)
{
    const testsupport::XServer& x = *testsupport::sharedXServer;
    platform::x11::QtClipboard clipboard;
    const EncodedCapture capture{QByteArray(64, 'j'), CaptureFormat::jpeg, {}};
    auto count = EncodedCapture::copyToPasteboard(capture, clipboard);
    ASSERT_TRUE(count.hasValue());
    EXPECT_EQ(targets(x).filter(QStringLiteral("image/")), QStringList{QStringLiteral("image/jpeg")});

    QSignalSpy spy(&clipboard, &platform::Clipboard::changeCountChanged);
    // xclip takes the clipboard and keeps serving it until it is stopped.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    other.setProcessEnvironment(env);
    other.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                                          QStringLiteral("-quiet")});
    ASSERT_TRUE(other.waitForStarted());
    other.write("someone else's text");
    other.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.changeCount() > *count; }, 5000));
    // Let any late notices of the same change arrive before counting.
    EXPECT_EQ(x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
              QByteArray("someone else's text"));
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard.changeCount(), *count + 1);
    EXPECT_EQ(spy.count(), 1);
    other.kill();
    other.waitForFinished();
}
