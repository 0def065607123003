/*
 * Checks what follows a capture's delivery: the note shown, the capture kept as the last one, the
 * usage count reported, and the ways to recover a copy or save that failed. Some tests hand
 * made-up deliveries straight to showDeliveryNote and read the note back through the fixture;
 * others run the front window capture command over the fakes. The last capture's number carries
 * over from one delivery to the next, so their order within a test matters.
 */
#include "markup/window/MarkupWindow.h"
#include "shell/CommandsFixture.h"
#include "shell/NoteWidgets.h"

#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

class DeliveryFollowUpsTest : public CommandsTest {};

TEST_F(DeliveryFollowUpsTest, TheFirstCaptureOfTheDayChecksInAgainWithItsCount)
{
    EXPECT_TRUE(usageReports.empty()) << "not explained yet";
    fake.clock.advance(std::chrono::hours(2));
    fake.defaults.setValue(QStringLiteral("usageExplained"), true);
    // This check-in gives the starting report with no captures. The next report comes unasked,
    // from the capture command.
    c().parts().usage.checkIn();
    settle();
    ASSERT_EQ(usageReports.size(), 1u);
    EXPECT_EQ(usageReports[0].captures, 0);

    c().captures().captureFrontCommand();
    settle();
    ASSERT_TRUE(c().deliveries().lastCapture().has_value());
    ASSERT_EQ(usageReports.size(), 2u) << "the capture passed zero";
    EXPECT_EQ(usageReports[1].captures, 1);
    // The step from zero to one sent a report; the step from one to two must not, so the list
    // stays at two.
    c().captures().captureFrontCommand();
    settle();
    EXPECT_EQ(usageReports.size(), 2u) << "a second capture the same day sends nothing";
}

TEST_F(DeliveryFollowUpsTest, OutcomesShowTheirNotes)
{
    using Kind = capture::CaptureSource::Kind;
    struct Case {
        Delivery delivery;
        QStringList texts;
        QStringList buttons;
        // False in each row here, and each of these notes offers a button; the plain "Copied"
        // after copyAgain is a transient one.
        bool transient;
    };
    capture::EncodedCapture encoded{QByteArray("png"), capture::CaptureFormat::png, QDateTime()};
    capture::SavedCaptureFile saved;
    saved.url = QUrl::fromLocalFile(QStringLiteral("/pictures/Quillbox 2026-12-16 10.00.00.png"));
    const auto revision = [](int n) { return capture::CaptureRevision{n, std::make_shared<capture::CaptureFiles>()}; };
    // Copied rows use rising numbers because one below the last capture's number is dropped
    // without a note. A window shows its detail, "Editor", before the size, an area its title,
    // "Notes", and a display the size alone. One mark reads "1 mark" and three "3 marks", and
    // marks take away the Mark Up button.
    const std::vector<Case> cases = {
        {copiedOf(1),
         {QStringLiteral("Copied. Ready to paste"), QStringLiteral("Editor · 40 × 30")},
         {QStringLiteral("Mark Up"), QStringLiteral("Show in Files [off]")},
         false},
        {copiedOf(2, 1),
         {QStringLiteral("Copied with 1 mark"), QStringLiteral("Editor · 40 × 30")},
         {QStringLiteral("Show in Files [off]")},
         false},
        {copiedOf(3, 3, Kind::area),
         {QStringLiteral("Copied with 3 marks"), QStringLiteral("Notes · 40 × 30")},
         {QStringLiteral("Show in Files [off]")},
         false},
        {copiedOf(4, 0, Kind::display),
         {QStringLiteral("Copied. Ready to paste"), QStringLiteral("40 × 30")},
         {QStringLiteral("Mark Up"), QStringLiteral("Show in Files [off]")},
         false},
        {Delivery{Delivery::CopyOnly{revision(5), encoded, QStringLiteral("The folder is full.")}},
         {QStringLiteral("Copied, but not saved"), QStringLiteral("The folder is full.")},
         {QStringLiteral("Choose Folder…")},
         false},
        {Delivery{Delivery::SavedOnly{revision(6), saved, encoded, someFrame()}},
         {QStringLiteral("Saved, but not copied"), QStringLiteral("Quillbox 2026-12-16 10.00.00.png")},
         {QStringLiteral("Copy Again")},
         false},
        {Delivery{Delivery::Failed{QStringLiteral("No picture.")}},
         {QStringLiteral("Capture failed"), QStringLiteral("No picture.")},
         {QStringLiteral("Choose Window…")},
         false},
        {Delivery{Delivery::SourceUnavailable{QStringLiteral("Gone.")}},
         {QStringLiteral("Can’t repeat the last capture"), QStringLiteral("Gone.")},
         {QStringLiteral("Choose Window…")},
         false},
    };
    for (const Case& test : cases) {
        c().deliveries().showDeliveryNote(test.delivery);
        EXPECT_EQ(noteTexts(), test.texts);
        EXPECT_EQ(noteButtons(), test.buttons) << qPrintable(test.texts.join(QLatin1Char('|')));
        EXPECT_EQ(c().parts().notes.isTransient(), test.transient) << qPrintable(test.texts.join(QLatin1Char('|')));
    }

    // With confirmations off only a plain success is quiet.
    c().parts().preferences.setConfirmation(false);
    // Hidden first, so the last row's note can't be mistaken for a new one. Number 10 is above the
    // earlier ones, so age can't be what keeps the next delivery quiet.
    c().parts().notes.hide();
    c().deliveries().showDeliveryNote(copiedOf(10));
    EXPECT_TRUE(noteTexts().isEmpty());
    c().deliveries().showDeliveryNote(Delivery{Delivery::Failed{QStringLiteral("No picture.")}});
    EXPECT_EQ(noteTexts().value(0), QStringLiteral("Capture failed"));
}

// Resting, the program lets the last capture's pixels go when its PNG can give them back: asked for
// again, the same pixels in the same format, also from the Mark Up of a note that stayed. A JPEG is
// no copy of the pixels: those stay.
TEST_F(DeliveryFollowUpsTest, AtRestTheLastCaptureIsKeptAsItsPngAndReadBackTheSame)
{
    fake.defaults.setValue(QStringLiteral("usageExplained"), true);
    for (const capture::CaptureFormat format : {capture::CaptureFormat::png, capture::CaptureFormat::jpeg}) {
        c().parts().preferences.setFormat(format);
        c().captures().captureFrontCommand();
        settle();
        ASSERT_TRUE(c().deliveries().lastCapture().has_value());
        // QImage shares its data on copying, so this copy and the controller's image have one
        // cache key until the controller drops its own. It also keeps the delivered pixels for the
        // comparison.
        const QImage delivered = c().deliveries().lastCapture()->frame.image;
        ASSERT_FALSE(delivered.isNull());
        // Under the pointer, the note stays.
        auto* note = qobject_cast<NoteWidget*>(c().parts().notes.content());
        ASSERT_TRUE(note && note->markUpButton()) << qPrintable(noteTexts().join(QLatin1Char('|')));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(note, &enter);
        fake.clock.advance(platform::SpareMemory::keepTime + std::chrono::seconds(1));
        settle();
        const std::optional<LastCapture>& back = c().deliveries().lastCapture();
        ASSERT_TRUE(back.has_value());
        const bool png = format == capture::CaptureFormat::png;
        // For PNG the image was rebuilt, so its key differs and nothing else shares the delivered
        // pixels. For JPEG the controller still holds the same image: the keys are equal and
        // delivered isn't detached.
        EXPECT_EQ(back->frame.image.cacheKey() != delivered.cacheKey(), png) << "read back from its PNG";
        EXPECT_EQ(delivered.isDetached(), png) << "the pixels delivered are held here alone";
        EXPECT_EQ(back->frame.image.format(), delivered.format());
        EXPECT_EQ(back->frame.image, delivered);
        // Its Mark Up, after the rest, opens the capture.
        ASSERT_EQ(c().parts().notes.content(), note);
        note->markUpButton()->click();
        settle();
        ASSERT_NE(c().markups().window(), nullptr);
        // Markup is cancelled and the note hidden before the next format, so its capture is not
        // checked against leftovers of this one.
        c().markups().window()->cancelButton()->click();
        settle();
        c().parts().notes.hide();
    }
}

TEST_F(DeliveryFollowUpsTest, AnOlderCaptureArrivingLateChangesNothing)
{
    // Number 5 becomes the last capture; hiding its note lets an empty list show later that no new
    // note came.
    c().deliveries().showDeliveryNote(copiedOf(5));
    c().parts().notes.hide();
    c().parts().paster.arm(platform::RunningApplication{editor}, editorWindow, 4);
    // Number 4 is below the 5 already kept, so it must touch neither the last capture, the note
    // nor the armed paste plan, whose clipboard stays empty.
    c().deliveries().showDeliveryNote(copiedOf(4));
    EXPECT_EQ(c().deliveries().lastCapture()->revision.number, 5);
    EXPECT_TRUE(noteTexts().isEmpty());
    ASSERT_TRUE(c().parts().paster.plan.has_value());
    EXPECT_FALSE(c().parts().paster.plan->clipboard.has_value());
    // An equal number replaces; a picture file never becomes the last capture.
    c().deliveries().showDeliveryNote(copiedOf(5, 2));
    EXPECT_EQ(c().deliveries().lastCapture()->frame.marks, 2);
    // Number 6 is higher, yet the kept one stays 5. The note still comes: its text has no marks,
    // unlike the delivery with 2 marks just before.
    c().deliveries().showDeliveryNote(copiedOf(6, 0, capture::CaptureSource::Kind::file));
    EXPECT_EQ(c().deliveries().lastCapture()->revision.number, 5);
    EXPECT_EQ(noteTexts().value(0), QStringLiteral("Copied. Ready to paste"));
}

TEST_F(DeliveryFollowUpsTest, CopyAgainAndChooseFolderRecoverTheHalfThatFailed)
{
    capture::EncodedCapture encoded{QByteArray("\x89PNG-bytes"), capture::CaptureFormat::png,
                                    QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::LocalTime)};
    capture::CapturedFrame frame = someFrame();
    frame.lastNumber = 4;
    capture::SavedCaptureFile saved;
    saved.url = QUrl::fromLocalFile(QStringLiteral("/pictures/a.png"));
    c().deliveries().showDeliveryNote(
        Delivery{Delivery::SavedOnly{{1, std::make_shared<capture::CaptureFiles>()}, saved, encoded, frame}});
    ASSERT_EQ(noteButtons(), QStringList{QStringLiteral("Copy Again")});
    // While the clipboard refuses, the note must go on saying the copy is missing and the record
    // must get no number trail. The trail ends at 4 only once the second try succeeds.
    fake.clipboard.refuseWrites = true;
    c().deliveries().copyAgain(encoded, QStringLiteral("a.png"), 4);
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Saved, but not copied"), QStringLiteral("a.png")}));
    EXPECT_FALSE(c().parts().delivery.record().numberTrail().has_value());
    fake.clipboard.refuseWrites = false;
    c().deliveries().copyAgain(encoded, QStringLiteral("a.png"), 4);
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Copied"), QStringLiteral("a.png")}));
    EXPECT_TRUE(c().parts().notes.isTransient());
    ASSERT_TRUE(c().parts().delivery.record().numberTrail().has_value());
    EXPECT_EQ(c().parts().delivery.record().numberTrail()->last, 4);
    // Copying again fills the clipboard; no paste into the front window follows.
    EXPECT_TRUE(fake.pasteTargets.pastes.empty());

    // Cancelled, the chooser changes nothing; confirmed, the picture lands there.
    const capture::CaptureRevision revision{2, std::make_shared<capture::CaptureFiles>()};
    // chosenFolder is still empty here, so the earlier "Copied" note must stay.
    c().deliveries().saveCopyOnly(revision, encoded);
    settle();
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Copied"), QStringLiteral("a.png")}));
    fake.fileSystem.addFolder(QStringLiteral("/elsewhere"));
    chosenFolder = capture::CaptureFolder{QStringLiteral("/elsewhere")};
    c().deliveries().saveCopyOnly(revision, encoded);
    settle();
    ASSERT_EQ(noteTexts().value(0), QStringLiteral("Saved")) << qPrintable(noteTexts().join(QLatin1Char('|')));
    // The revision holds its CaptureFiles by shared pointer, so a save made through it shows up in
    // the test's own copy. The note's second line is the bare file name, without its folder.
    ASSERT_TRUE(revision.files->latest().has_value());
    EXPECT_TRUE(fake.fileSystem.exists(revision.files->latest()->file.url.toLocalFile()));
    EXPECT_EQ(noteTexts().value(1), QFileInfo(revision.files->latest()->file.url.toLocalFile()).fileName());
}

} // namespace
