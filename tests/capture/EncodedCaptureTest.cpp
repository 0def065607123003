/*
 * Checks the path from an image to encoded bytes and on to the clipboard. Encoding is exercised
 * both directly, with the result returned to the caller, and as a background task whose answer
 * arrives through the event loop. The asynchronous tests must therefore spin that loop before they
 * look at the outcome. Clipboard tests use handmade bytes, since copying does not depend on a real
 * picture.
 */
#include "capture/EncodedCapture.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace capture;

namespace {

// A picture with opaque content, a fully transparent corner and a half-transparent band.
QImage pictureWithTransparency()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, 0));
    // The bottom row, y = 29, is half transparent, so partial alpha is tested as well as full
    // transparency.
    for (int x = 0; x < 40; ++x)
        image.setPixelColor(x, 29, QColor(255, 0, 0, 128));
    return image;
}

EncodedCapture encodeOrFail(const QImage& image, double scale, CaptureFormat format)
{
    fakes::FakeClock clock;
    auto result = EncodedCapture::encodeNow(image, scale, format, clock, platform::CancelToken());
    // An ASSERT can't be used in a function that returns a value. On failure the caller gets an
    // empty capture, which decodes to a null image and fails its size check.
    EXPECT_TRUE(result.hasValue());
    return result.hasValue() ? result.value() : EncodedCapture{};
}

QImage decode(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

} // namespace

TEST(Encoding, PngKeepsAlphaAndJpegTurnsItWhite)
{
    const QImage source = pictureWithTransparency();
    // QImage equality also compares formats, so the decoded image is first brought to that of the
    // source.
    const QImage png = decode(encodeOrFail(source, 1, CaptureFormat::png).data).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), source.size());
    EXPECT_EQ(png, source);

    const EncodedCapture jpegCapture = encodeOrFail(source, 1, CaptureFormat::jpeg);
    EXPECT_TRUE(jpegCapture.data.startsWith("\xFF\xD8\xFF"));
    const QImage jpeg = decode(jpegCapture.data);
    ASSERT_EQ(jpeg.size(), source.size());
    EXPECT_FALSE(jpeg.hasAlphaChannel());
    // Pixel (3, 3) lies in the transparent corner, whose stored colour is black. Merely dropping
    // the alpha would give black, so near-white proves blending onto white. The margins allow for
    // JPEG loss.
    const QColor corner = jpeg.pixelColor(3, 3);
    EXPECT_GT(corner.red(), 245);
    EXPECT_GT(corner.green(), 245);
    EXPECT_GT(corner.blue(), 245);
    const QColor body = jpeg.pixelColor(25, 15);
    EXPECT_NEAR(body.blue(), 200, 8);
}

TEST(Encoding, DensityFollowsTheScale)
{
    const QImage source(12, 8, QImage::Format_RGB32);
    // One unit of scale is 72 dots per inch, so a scale of 2 gives 144.
    const std::pair<double, int> cases[] = {{1.0, 72}, {2.0, 144}, {3.0, 216}};
    for (auto [scale, dpi] : cases) {
        for (CaptureFormat format : allCaptureFormats) {
            const EncodedCapture capture = encodeOrFail(source, scale, format);
            EXPECT_EQ(capture.format, format);
            const QImage image = decode(capture.data);
            EXPECT_EQ(image.size(), source.size());
            // Images store whole dots per metre: 144 dpi becomes 5669, which reads back as about
            // 143.99, hence the tolerance.
            EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, dpi, 0.5) << rawValue(format).toStdString() << " " << scale;
            EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, dpi, 0.5);
        }
    }
}

TEST(Encoding, DateIsTheClocksMomentWhenDone)
{
    fakes::FakeClock clock;
    auto result = EncodedCapture::encodeNow(QImage(2, 2, QImage::Format_RGB32), 1, CaptureFormat::png, clock, {});
    ASSERT_TRUE(result.hasValue());
    // Exact equality works because nothing advances the fake clock during the test.
    EXPECT_EQ(result->date, clock.now());
}

TEST(Encoding, CancelledBeforeStartAndUnencodableInput)
{
    fakes::FakeClock clock;
    platform::CancelToken token;
    token.cancel();
    auto cancelled = EncodedCapture::encodeNow(QImage(8, 8, QImage::Format_RGB32), 1, CaptureFormat::png, clock, token);
    ASSERT_FALSE(cancelled.hasValue());
    // Cancelling has its own error type, apart from output errors, so a caller can tell it from a
    // failed encoding.
    EXPECT_TRUE(std::holds_alternative<platform::Cancelled>(cancelled.error()));

    for (CaptureFormat format : allCaptureFormats) {
        auto empty = EncodedCapture::encodeNow(QImage(), 1, format, clock, {});
        ASSERT_FALSE(empty.hasValue());
        EXPECT_EQ(std::get<CaptureOutputError>(empty.error()), CaptureOutputError::encoding());
    }
}

TEST(Encoding, RunsOffTheMainThreadAndAnswersQueued)
{
    fakes::FakeClock clock;
    QObject owner;
    bool answered = false;
    QThread* answeredOn = nullptr;
    EncodedCapture::encode(&owner, QImage(64, 64, QImage::Format_RGB32), 2, CaptureFormat::png, clock, [&](auto result) {
        answered = result.hasValue();
        answeredOn = QThread::currentThread();
    });
    EXPECT_FALSE(answered); // never inside the caller
    // The wait runs the event loop, without which the queued answer could not be delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_EQ(answeredOn, QThread::currentThread());
}

TEST(Encoding, HeldPngEncoderGivesTheSameBytes)
{
    fakes::FakeClock clock;
    platform::PngEncoder png;
    // Both pictures go through the same held encoder, small one first, so state left over from an
    // earlier picture would show as different bytes. The second is unfilled, which is harmless as
    // both encodings read the same pixels.
    for (const QImage& source : {pictureWithTransparency(), QImage(900, 700, QImage::Format_RGB32)}) {
        for (CaptureFormat format : allCaptureFormats) {
            auto held = EncodedCapture::encodeNow(source, 2, format, clock, {}, &png);
            auto own = EncodedCapture::encodeNow(source, 2, format, clock, {});
            ASSERT_TRUE(held.hasValue());
            ASSERT_TRUE(own.hasValue());
            EXPECT_EQ(held->data, own->data) << rawValue(format).toStdString();
        }
    }
}

// The owner may let go of its encoder while a task still encodes with it.
TEST(Encoding, TaskKeepsItsPngEncoder)
{
    fakes::FakeClock clock;
    QObject owner;
    QImage source(640, 480, QImage::Format_RGB32);
    source.fill(QColor(10, 200, 30));
    auto png = std::make_shared<platform::PngEncoder>();
    QByteArray bytes;
    EncodedCapture::encode(
        &owner, source, 1, CaptureFormat::png, clock,
        [&](auto result) {
            if (result.hasValue())
                bytes = result->data;
        },
        png);
    // Drops the test's reference right after the start, so the task must hold a share of its own.
    png.reset();
    // A failed encoding leaves the bytes empty and so shows up here as a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bytes.isEmpty(); }, 10000));
    EXPECT_EQ(decode(bytes).convertToFormat(QImage::Format_RGB32), source);
}

TEST(Encoding, CancelledTaskNeverAnswers)
{
    fakes::FakeClock clock;
    QObject owner;
    bool answered = false;
    auto handle = EncodedCapture::encode(&owner, QImage(800, 600, QImage::Format_RGB32), 1, CaptureFormat::png, clock,
                                         [&](auto) { answered = true; });
    handle.cancel();
    // The task may already be running when it is cancelled. Once the pool is idle, any answer it
    // posted is in the queue, and processing events would then deliver it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(Pasteboard, OneItemOfOneTypeAndTheClearingCount)
{
    fakes::FakeClipboard clipboard;
    clipboard.foreignChange();
    const EncodedCapture capture{QByteArray("\x89PNG-bytes", 10), CaptureFormat::png, QDateTime()};
    auto count = EncodedCapture::copyToPasteboard(capture, clipboard);
    ASSERT_TRUE(count.hasValue());
    // The foreign change brought the count to 1 and the copy adds exactly one. The returned number
    // matches the clipboard's own count after the write.
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(clipboard.changeCount(), 2);
    EXPECT_EQ(clipboard.type, QStringLiteral("image/png"));
    EXPECT_EQ(clipboard.bytes, capture.data);

    const EncodedCapture jpeg{QByteArray("\xFF\xD8jpeg"), CaptureFormat::jpeg, QDateTime()};
    ASSERT_TRUE(EncodedCapture::copyToPasteboard(jpeg, clipboard).hasValue());
    EXPECT_EQ(clipboard.type, QStringLiteral("image/jpeg"));
}

TEST(Pasteboard, RefusedWriteLeavesItClearedAndEmptyDataLeavesItUntouched)
{
    fakes::FakeClipboard clipboard;
    clipboard.foreignChange(QStringLiteral("text/plain"), "keep me");
    // Empty data is refused before the clipboard is cleared, so the old text and the count of 1
    // both survive.
    auto empty = EncodedCapture::copyToPasteboard(EncodedCapture{{}, CaptureFormat::png, {}}, clipboard);
    ASSERT_FALSE(empty.hasValue());
    EXPECT_EQ(empty.error(), CaptureOutputError::clipboard());
    EXPECT_EQ(clipboard.bytes, QByteArray("keep me"));
    EXPECT_EQ(clipboard.changeCount(), 1);

    clipboard.refuseWrites = true;
    // Here clearing comes first, raising the count to 2 and losing the old content, and only then
    // does the write fail. Both cases report the same error, so the error alone does not tell
    // whether the earlier content is still there.
    auto refused = EncodedCapture::copyToPasteboard(EncodedCapture{"abc", CaptureFormat::png, {}}, clipboard);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error(), CaptureOutputError::clipboard());
    EXPECT_TRUE(clipboard.bytes.isEmpty());
    EXPECT_EQ(clipboard.changeCount(), 2);
}
