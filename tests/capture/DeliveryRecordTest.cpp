/*
 * Feeds one record successes numbered 2, 1, 3 and 2 again, checking which source and number it
 * still reports.
 */
#include "capture/DeliveryRecord.h"
#include "fakes/FakeCaptureProvider.h"

#include <gtest/gtest.h>

using capture::CaptureSource;
using capture::DeliveryRecord;

TEST(DeliveryRecord, TheLastSourceIsTheNewestCapturesAndNeverAPictureFile)
{
    const CaptureSource terminal = fakes::windowSource(QStringLiteral("w-1"), QStringLiteral("~/src"),
                                                       QStringLiteral("Terminal"));
    const CaptureSource editor = fakes::windowSource(QStringLiteral("w-2"), QStringLiteral("notes.txt"),
                                                     QStringLiteral("Editor"));
    const CaptureSource browser = fakes::windowSource(QStringLiteral("w-3"), QStringLiteral("Release notes"),
                                                      QStringLiteral("Browser"));
    DeliveryRecord record;
    record.rememberSuccess(2, editor);
    // Capture 1 arrives after capture 2; the number decides, not the order of arrival.
    record.rememberSuccess(1, terminal);
    EXPECT_EQ(record.lastSource()->id, editor.id) << "an older capture finishing late";
    CaptureSource file;
    file.id = QStringLiteral("file-2");
    file.kind = CaptureSource::Kind::file;
    // A picture file has the highest number here, yet it changes neither the source nor the last
    // number, which stays 2.
    record.rememberSuccess(3, file);
    EXPECT_EQ(record.lastSource()->id, editor.id);
    EXPECT_EQ(record.lastSuccess(), 2);
    // Accepted because 2 is not lower than the remembered 2; had the file raised that number to 3,
    // this capture would be refused.
    record.rememberSuccess(2, browser);
    EXPECT_EQ(record.lastSource()->id, browser.id) << "the same number replaces";
}
