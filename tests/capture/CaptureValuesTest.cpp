/*
 * Pins the exact text and comparison rules of the capture value types: source identifiers, titles,
 * messages, stored format names and the age limit of a number trail. Most tests are independent
 * tables of input and expected output, so a changed separator or word shows up as a literal
 * mismatch. The last test joins two parts, feeding launch times read from real processes into
 * window identifiers while a fake clock is stepped.
 */
#include "capture/CaptureFailure.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureOutputError.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"
#include "capture/NumberTrail.h"
#include "fakes/FakeClock.h"
#include "platform/ProcessInfo.h"
#include "platform/linux/SystemClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace capture;

TEST(SourceKeys, NumbersUseShortestFormWithAPoint)
{
    // Each text is the shortest one that still reads back as the same double. Whole numbers keep a
    // ".0", and large values are written out in full, so 1e20 becomes 21 digits plus ".0" with no
    // exponent.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},
        {1440.0, "1440.0"},
        {20.5, "20.5"},
        {0.1, "0.1"},
        {-3.0, "-3.0"},
        {1e20, "100000000000000000000.0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {787316534.27, "787316534.27"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(sources::formatNumber(value), QString::fromLatin1(text)) << value;
        // Exact equality is intended here: a text one digit too short would parse to a
        // neighbouring double.
        EXPECT_EQ(sources::formatNumber(value).toDouble(), value);
    }
}

TEST(SourceKeys, IdsOfEveryKind)
{
    // The rectangle goes in as x, y, width, height, each through the number format above, so 20
    // becomes "20.0".
    EXPECT_EQ(sources::areaID(1, QRectF(10.5, 20, 100, 50)), QStringLiteral("area-1-10.5-20.0-100.0-50.0"));
    // The window number is written in decimal: 0x1a00004 is 27262980.
    EXPECT_EQ(sources::windowID(4242, 787316534.5, 0x1a00004), QStringLiteral("w-4242-787316534.5-27262980"));
    // A negative process number keeps its sign, which gives two hyphens in a row. Splitting an
    // identifier at hyphens would therefore misread it.
    EXPECT_EQ(sources::windowID(-1, 0.0, 7), QStringLiteral("w--1-0.0-7"));
    // Without a UUID the separator stays, so 0x1b6 gives "d-438-" with a trailing hyphen.
    EXPECT_EQ(sources::displayID(0x1b6, std::nullopt), QStringLiteral("d-438-"));
    const QUuid uuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    // QUuid's own text form is lower case and in braces; identifiers use upper case without
    // braces.
    EXPECT_EQ(sources::displayID(3, uuid), QStringLiteral("d-3-6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(sources::fileID(uuid), QStringLiteral("file-6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
}

TEST(SourceKeys, RestartedApplicationGetsANewWindowId)
{
    // Process 100 and window 5 stay the same in both identifiers, so only the launch time, 30
    // seconds apart, can tell them apart. This covers a process number being used again.
    const QDateTime firstLaunch(QDate(2026, 12, 15), QTime(9, 0, 0, 10), Qt::UTC);
    const QDateTime secondLaunch = firstLaunch.addSecs(30);
    EXPECT_NE(sources::windowID(100, sources::secondsSinceReferenceDate(firstLaunch), 5),
              sources::windowID(100, sources::secondsSinceReferenceDate(secondLaunch), 5));
    // Seconds count from the start of 2001 in UTC and keep the milliseconds: 1 s and 500 ms after
    // it is 1.5.
    EXPECT_EQ(sources::secondsSinceReferenceDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)), 1.5);
}

TEST(SourceTexts, WindowTitles)
{
    // Titles are trimmed first, and one that is blank, even if it holds only a no-break space,
    // falls back to the application's name. The "— (null)" ending is dropped for Safari's bundle
    // but kept for Firefox's, so the bundle identifier decides, not the title alone.
    struct Case {
        QString title, app, bundle, expected;
    } cases[] = {
        {QStringLiteral("  Report.odt \n"), QStringLiteral("Writer"), QStringLiteral("org.libreoffice"),
         QStringLiteral("Report.odt")},
        {QString(), QStringLiteral("Terminal"), QString(), QStringLiteral("Terminal")},
        {QStringLiteral(" \t\n\u00A0"), QStringLiteral("Terminal"), QString(), QStringLiteral("Terminal")},
        {QStringLiteral("Untitled — (null)"), QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"),
         QStringLiteral("Untitled")},
        {QStringLiteral("Untitled — (null)"), QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"),
         QStringLiteral("Untitled — (null)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sources::windowTitle(c.title, c.app, c.bundle), c.expected) << c.title.toStdString();
}

TEST(SourceTexts, DisplayDetailAndApplicationId)
{
    EXPECT_EQ(sources::displayDetail(2, 2560, 1440), QStringLiteral("Display 2 \u00B7 2560 \u00D7 1440"));
    EXPECT_EQ(sources::applicationID(QStringLiteral("org.gnome.Nautilus"), 12), QStringLiteral("org.gnome.Nautilus"));
    // With no bundle identifier the process number stands in, prefixed so that it can't be taken
    // for a bundle name.
    EXPECT_EQ(sources::applicationID(QString(), 12), QStringLiteral("pid-12"));
}

TEST(CaptureValues, SourcesCompareByIdOnly)
{
    CaptureSource a{.id = QStringLiteral("d-1-"), .title = QStringLiteral("One")};
    // Differs from the first source in title and sets a kind explicitly, yet must compare equal
    // because the id is the same.
    CaptureSource b{
        .id = QStringLiteral("d-1-"), .title = QStringLiteral("Other"), .kind = CaptureSource::Kind::display};
    CaptureSource c{.id = QStringLiteral("d-2-"), .title = QStringLiteral("One")};
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    // The default rank is the largest signed 64-bit value, so in an ascending order an unranked
    // source never comes before a ranked one.
    EXPECT_EQ(a.stackingRank, 9223372036854775807LL);
}

TEST(CaptureValues, FreshFrameHasNoMarks)
{
    // The pixels are left unfilled because only the counters are read.
    CapturedFrame frame{.image = QImage(4, 4, QImage::Format_ARGB32), .scale = 2.0, .source = {}};
    EXPECT_EQ(frame.marks, 0);
    EXPECT_FALSE(frame.lastNumber.has_value());
}

TEST(CaptureValues, FailureAndOutputTexts)
{
    EXPECT_EQ(description(CaptureFailure::missingSource),
              QStringLiteral("This source is no longer available. Choose another window or display."));
    EXPECT_EQ(description(CaptureFailure::emptyFrame),
              QStringLiteral("No image is available. Try restoring the window or opening its desktop."));
    EXPECT_EQ(description(CaptureFailure::nothingInFront), QStringLiteral("There is no window in front to capture."));
    // The path appears in the message exactly as given, with its space neither quoted nor escaped.
    EXPECT_EQ(CaptureOutputError::restoreConflict(QStringLiteral("/home/u/Pictures/.Quillbox-X/a b.png")).description(),
              QStringLiteral("The file can be recovered at /home/u/Pictures/.Quillbox-X/a b.png"));
    EXPECT_EQ(CaptureOutputError::encoding().description(), QStringLiteral("The screenshot could not be encoded."));
    EXPECT_EQ(CaptureOutputError::clipboard().description(), QStringLiteral("The clipboard was unavailable."));
    EXPECT_EQ(CaptureOutputError::fileChanged().description(),
              QStringLiteral("A different or modified file now occupies the original path."));
}

TEST(CaptureValues, FormatsRoundTripTheirStoredValues)
{
    EXPECT_EQ(captureFormatFromRaw(QStringLiteral("png")), CaptureFormat::png);
    EXPECT_EQ(captureFormatFromRaw(QStringLiteral("jpeg")), CaptureFormat::jpeg);
    // Matching is exact and case-sensitive. "jpg" is refused although it is the file extension of
    // the jpeg format: the stored name and the extension are separate values and can't be swapped.
    for (const char* bad : {"jpg", "PNG", "", "tiff"})
        EXPECT_FALSE(captureFormatFromRaw(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(fileExtension(CaptureFormat::jpeg), QStringLiteral("jpg"));
    EXPECT_EQ(fileExtension(CaptureFormat::png), QStringLiteral("png"));
    EXPECT_EQ(mimeType(CaptureFormat::jpeg), QStringLiteral("image/jpeg"));
}

TEST(NumberTrail, OfferedOnlyWithinADay)
{
    // The fresh period includes its start and excludes its end: an age of 0 or 86,399 seconds
    // passes, 86,400 does not. A negative age and an invalid date also count as not fresh.
    const QDateTime made(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    const NumberTrail trail{7, made};
    EXPECT_TRUE(trail.isFresh(made));
    EXPECT_TRUE(trail.isFresh(made.addSecs(86'399)));
    EXPECT_FALSE(trail.isFresh(made.addSecs(86'400)));
    EXPECT_FALSE((NumberTrail{3, QDateTime()}).isFresh(made));
    EXPECT_FALSE(trail.isFresh(made.addSecs(-1))); // the clock went back
}

TEST(SourceKeys, WindowIdsKeepWhenTheWallClockIsSet)
{
    fakes::FakeClock clock;
    const platform::Clock::Duration sinceBoot = platform::linuxos::SystemClock().boot();
    // Without this the fake boot clock would not match the system the real processes started on,
    // and the launch times worked out from it would be wrong.
    clock.advance(sinceBoot); // the boot clock reads as the real one
    const QDateTime moment = clock.now();
    const platform::ProcessStarts starts(clock);
    const qint64 pids[] = {1, getppid(), getpid()};
    const auto ids = [&](const platform::ProcessStarts& s) {
        QStringList out;
        for (qint64 pid : pids) {
            // A process whose launch time can't be read yields an empty string, which keeps the
            // list aligned with the process numbers and is rejected by the loop below.
            const auto launched = s.launchTime(pid);
            out << (launched ? sources::windowID(pid, sources::secondsSinceReferenceDate(*launched), 0x1400007)
                             : QString());
        }
        return out;
    };
    const QStringList before = ids(starts);
    for (const QString& id : before)
        EXPECT_FALSE(id.isEmpty());
    const auto own = starts.launchTime(getpid());
    ASSERT_TRUE(own);
    // The test's own start must lie between the moment of boot and the present, which catches a
    // wrong unit or a wrong starting point.
    EXPECT_LE(*own, moment);
    EXPECT_GE(*own, moment.addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count()));

    clock.setNow(moment.addSecs(3600));
    // The identifier contains the launch time, so if an existing instance followed the wall clock,
    // every open window would seem to be a new source after a clock change.
    EXPECT_EQ(ids(starts), before);
    // The moments are the clock's: a run that starts after the step places every start an hour later.
    const platform::ProcessStarts later(clock);
    for (qint64 pid : pids) {
        const auto a = starts.launchTime(pid), b = later.launchTime(pid);
        ASSERT_TRUE(a && b);
        // The shift is exactly 3600 seconds with no tolerance, so two instances may not differ
        // even by rounding.
        EXPECT_EQ(*b, a->addSecs(3600)) << pid;
    }
}
