/*
 * Checks the feedback window from its smallest pieces up to whole sessions with it. Chip layout,
 * button faces and capture texts are tested directly with fixed sizes, times and colours. The
 * window tests build a draft, open a view on it, and then act through the draft or through real
 * key and mouse events. The outcomes queued in the fixture decide how each delivery ends, and
 * settle() lets it finish, so a check placed before settle() sees the state in between. What the
 * view asks of its surroundings ends up in counters and lists of the fixture.
 */
#include "services/FeedbackView.h"

#include "FeedbackDraftFixture.h"
#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "services/FeedbackPieces.h"
#include "services/FeedbackSent.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using namespace feedbacktest;
using PhaseKind = FeedbackDraft::Phase::Kind;
using ButtonKind = FeedbackButtonFace::Kind;
using look::ColorScheme;
namespace Palette = look::Palette;

// Rows are filled greedily from the left with a gap of 6 between chips and between rows. The
// measured size is the widest row by the bottom of the last one.
TEST(ChipFlowRows, BreakWhereTheNextChipNoLongerFits)
{
    struct Case {
        const char* name;
        std::vector<QSizeF> chips;
        std::optional<qreal> width;
        std::vector<std::vector<int>> rows;
        std::vector<qreal> rowTops;
        QSizeF measured;
    };
    // 90 + 6 + 90 = 186 fits into 200, but a further 6 + 30 gives 222, so the third chip starts a
    // row at 32 + 6 = 38 and the height is 38 + 32 = 70. A sum of exactly 200 still fits. A chip
    // of 250 gets a row to itself and makes the measured width larger than the one proposed. No
    // chips still give one empty row at 0, not an empty list.
    const Case cases[] = {
        {"nothing", {}, 200, {{}}, {0}, {0, 0}},
        {"186 fits, 222 does not", {{90, 32}, {90, 32}, {30, 32}}, 200, {{0, 1}, {2}}, {0, 38}, {186, 70}},
        {"exactly the width still fits", {{97, 32}, {97, 32}}, 200, {{0, 1}}, {0}, {200, 32}},
        {"a chip wider than the row stands alone",
         {{50, 32}, {250, 32}, {20, 32}},
         200,
         {{0}, {1}, {2}},
         {0, 38, 76},
         {250, 108}},
        {"no width proposed: one row", {{150, 32}, {150, 24}}, std::nullopt, {{0, 1}}, {0}, {306, 32}},
    };
    for (const Case& c : cases) {
        const auto rows = ChipFlow::rows(c.chips, c.width, 6);
        // The loop below indexes the expected rows by the same number, so a different count has to
        // end the test here.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].items, c.rows[i]) << c.name << " row " << i;
            EXPECT_EQ(rows[i].y, c.rowTops[i]) << c.name << " row " << i;
        }
        EXPECT_EQ(ChipFlow::measure(c.chips, c.width, 6), c.measured) << c.name;
    }
}

TEST(ChipFlowRows, CentreTheSmallerItemsOfARowAndLayOutRealWidgets)
{
    // The second item starts at 10 + 40 + 6 = 56. It is 24 high in a row of 32, so it moves down
    // by half the difference, (32 - 24) / 2 = 4, from 20 to 24.
    const auto corners = ChipFlow::place({{40, 32}, {40, 24}}, QRectF(10, 20, 200, 100), 6);
    EXPECT_EQ(corners.at(0), QPointF(10, 20));
    EXPECT_EQ(corners.at(1), QPointF(56, 24)) << "4 lower than the row's top";

    QWidget host;
    // The host is the parent of the layout and of the chips, and deletes them when it goes out of
    // scope.
    auto* flow = new ChipFlow(6, &host);
    std::vector<QWidget*> chips;
    for (int width : {90, 90, 30}) {
        auto* chip = new QWidget(&host);
        chip->setFixedSize(width, 32);
        flow->addWidget(chip);
        chips.push_back(chip);
    }
    EXPECT_EQ(flow->heightForWidth(200), 70);
    // Setting the geometry by hand places the chips at once, without showing the host. The second
    // chip starts at 90 + 6 = 96, and the third opens the row at 38.
    flow->setGeometry(QRect(0, 0, 200, 70));
    EXPECT_EQ(chips[1]->geometry(), QRect(96, 0, 90, 32));
    EXPECT_EQ(chips[2]->geometry(), QRect(0, 38, 30, 32));
}

// Paints a face at its own preferred size on a transparent image, so a pixel the face leaves alone
// keeps alpha 0. Painting is ended before the image is returned, while no painter is active on it
// any more.
QImage render(const FeedbackButtonFace& face)
{
    QImage image(face.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    face.paint(painter, QRectF(image.rect()), ColorScheme::dark);
    painter.end();
    return image;
}

TEST(FeedbackButtonFaces, FillLabelAndPaddingFollowKindAndState)
{
    FeedbackButtonFace face{QStringLiteral("Send to Ozry"), ButtonKind::primary, true, {QStringLiteral("Ctrl↩"), true}};
    // Three pixels in from the left lies inside the border and well before the label at 14, so the
    // colour here is the fill alone.
    const QPoint fillPoint(3, 16);
    EXPECT_EQ(render(face).pixelColor(fillPoint), Palette::accentText().resolve(ColorScheme::dark));

    face.enabled = false;
    EXPECT_EQ(render(face).pixelColor(fillPoint), Palette::surfaceMuted().resolve(ColorScheme::dark));
    // Addresses are compared, not colours: labelColor() has to return the palette entry itself,
    // which would also tell apart two entries that look the same.
    EXPECT_EQ(&face.labelColor(), &Palette::textTertiary());

    face.enabled = true;
    face.pressed = true;
    // A pressed button is drawn at three quarters of its opacity; the tolerance leaves room for
    // rounding to 8-bit alpha.
    EXPECT_NEAR(render(face).pixelColor(fillPoint).alphaF(), 0.75, 0.01);

    // The label starts 14 in; the cap ends 7 before the edge.
    face.pressed = false;
    const QImage keyed = render(face);
    const QColor fill = Palette::accentText().resolve(ColorScheme::dark);
    // Tells whether a column holds anything but the fill. It looks at rows 8 to 23, so the top and
    // bottom edges of the face do not count.
    const auto columnDiffers = [&](int x) {
        for (int y = 8; y < 24; ++y)
            if (keyed.pixelColor(x, y) != fill)
                return true;
        return false;
    };
    // The search runs inwards from both sides to the first column with something drawn on it. The
    // bounds stop it when the whole face is plain fill.
    int first = 0, last = keyed.width() - 1;
    while (first < keyed.width() && !columnDiffers(first))
        ++first;
    while (last > 0 && !columnDiffers(last))
        --last;
    // The label may be off by 1.5 pixels because a glyph seldom starts exactly at its origin. The
    // key cap is a drawn shape, so the 7 plain columns to its right are counted exactly.
    EXPECT_NEAR(first, 14, 1.5);
    EXPECT_EQ(keyed.width() - 1 - last, 7);

    FeedbackButtonFace quiet{QStringLiteral("Add File…"), ButtonKind::quiet};
    EXPECT_EQ(render(quiet).pixelColor(fillPoint).alpha(), 0) << "a quiet button has no fill";
    FeedbackButtonFace plate{QStringLiteral("Cancel"), ButtonKind::plate};
    // Column 0 is the border and column 3 the fill behind it, so the two samples show that a plate
    // has both.
    EXPECT_EQ(render(plate).pixelColor(0, 16), Palette::strokeMuted().resolve(ColorScheme::dark));
    EXPECT_EQ(render(plate).pixelColor(fillPoint), Palette::surfaceHigh().resolve(ColorScheme::dark));
}

TEST(FeedbackButtonFaces, TheCheckBoxShowsItsBorderOffAndAFilledBoxOn)
{
    FeedbackCheckbox box(QStringLiteral("Include Linux details"));
    box.resize(300, 40);
    // Fixes the scheme, so that the colours do not depend on the desktop the test runs on.
    look::setAppearance(&box, ColorScheme::dark);
    const QColor filled = Palette::textPrimary().resolve(ColorScheme::dark);
    QImage off = box.grab().toImage();
    // Along row 9, column 0 lies on the box's edge and column 2 inside it. Switched off, the two
    // differ; switched on, both have the fill colour.
    EXPECT_NE(off.pixelColor(2, 9), filled);
    EXPECT_EQ(off.pixelColor(0, 9), Palette::textTertiary().resolve(ColorScheme::dark).toRgb());
    box.setChecked(true);
    QImage on = box.grab().toImage();
    EXPECT_EQ(on.pixelColor(2, 9), filled) << "filled, and no border on its edge";
    EXPECT_EQ(on.pixelColor(0, 9), filled);
}

TEST(CapturePieces, TheDetailsLineAndLabelsFollowTheCapture)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
    // 150 seconds are two and a half minutes, and the text gives the whole minutes that have
    // passed. With no file yet, the line leaves out the type and the size.
    FeedbackDraft::Capture capture{QImage(), QSize(2880, 1800), QString(), now.addSecs(-150), std::nullopt};
    EXPECT_EQ(captureDetailsLine(capture, now), QStringLiteral("2880 × 1800 · captured 2 minutes ago"));
    EXPECT_EQ(CapturePreview::accessibleLabel(capture), QStringLiteral("Your last capture"));
    // Sizes are counted in decimal units, so 1,900,000 bytes read as 1.9 MB.
    capture.file = FeedbackFile{QStringLiteral("last-capture.png"), QStringLiteral("image/png"),
                                QByteArray(1'900'000, 'x')};
    EXPECT_EQ(captureDetailsLine(capture, now), QStringLiteral("2880 × 1800 · PNG · 1.9 MB · captured 2 minutes ago"));
    capture.file->type = QStringLiteral("image/jpeg");
    capture.title = QStringLiteral("Notes");
    // The line is split at its dots and field 1, counted from 0, is the type. The MIME type
    // image/jpeg is shown as JPEG.
    EXPECT_EQ(captureDetailsLine(capture, now).section(QStringLiteral(" · "), 1, 1), QStringLiteral("JPEG"));
    EXPECT_EQ(CapturePreview::accessibleLabel(capture), QStringLiteral("Your last capture: Notes"));

    // The pairs cover the change of unit from 59 to 60 seconds, the singular at exactly one, and a
    // negative age, which is a time still to come and reads "in 2 minutes".
    const std::pair<qint64, const char*> times[] = {
        {0, "0 seconds ago"},  {1, "1 second ago"},       {59, "59 seconds ago"}, {60, "1 minute ago"},
        {7200, "2 hours ago"}, {86400 * 3, "3 days ago"}, {-120, "in 2 minutes"},
    };
    for (const auto& [ago, text] : times)
        EXPECT_EQ(relativeTimeText(now.addSecs(-ago), now), QString::fromUtf8(text)) << ago;
}

TEST(CapturePieces, ThePreviewNamesAnUntitledCaptureAndReturnKeepsIt)
{
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // At a ratio of 2 the image measures 400 by 200 in logical units. The details line still has
    // to show the 800 × 400 pixels of the capture.
    image.setDevicePixelRatio(2);
    const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
    const FeedbackDraft::Capture capture{image, QSize(800, 400), QString(), now, std::nullopt};
    int keeps = 0, removes = 0;
    CapturePreview sheet(
        capture, now, [&] { ++keeps; }, [&] { ++removes; });
    sheet.show();
    sheet.activateWindow();
    // The Return key is a shortcut of the sheet, so the sheet has to be the active window before
    // the key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    EXPECT_EQ(sheet.findChild<look::TextBlock*>(QStringLiteral("previewTitle"))->text(),
              QStringLiteral("Last capture"));
    EXPECT_EQ(sheet.findChild<look::TextBlock*>(QStringLiteral("previewDetails"))->text(),
              QStringLiteral("800 × 400 · captured 0 seconds ago"));
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(keeps, 1);
    QTest::mouseClick(sheet.findChild<QWidget*>(QStringLiteral("remove")), Qt::LeftButton);
    EXPECT_EQ(removes, 1);
}

class FeedbackViewTest : public FeedbackDraftTest {
protected:
    // The view works on the draft it was built with, so the order of the members matters: the view
    // is declared last and destroyed first. Moving a Window is fine, because both objects stay
    // where they are on the heap.
    struct Window {
        std::unique_ptr<FeedbackDraft> draft;
        std::unique_ptr<FeedbackView> view;
    };

    Window open(std::unique_ptr<FeedbackDraft> d)
    {
        Window w{std::move(d), nullptr};
        FeedbackView::Actions actions;
        actions.close = [this] { ++closes; };
        actions.discard = [this] { ++discards; };
        // Read once, when the view is built, so a test has to set supportAddress before it calls
        // open(). Without an address the action stays empty, and the view offers no email button.
        if (supportAddress)
            actions.sendByEmail = [this](const FeedbackMessage& m, std::function<void(bool)> done) {
                mailed.push_back(m);
                // The answer comes through the event queue, as from a mail program that takes its
                // time. It carries the value mailWorks had at the click, so a later change does
                // not affect it.
                platform::postQueued(&context, [done, works = mailWorks] { done(works); });
            };
        actions.chooseFiles = [this](QWidget*) { return chosen; };
        w.view = std::make_unique<FeedbackView>(*w.draft, actions, QStringLiteral("quillbox.example"), clock);
        w.view->show();
        // Its shortcuts answer only in the active window.
        w.view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.view.get()));
        return w;
    }

    // Gives the first visible widget of that name, or null if it is missing or hidden, so a test
    // for null means the user cannot see it. Visibility is judged relative to the view, whatever
    // the state of the window itself.
    template <class T = QWidget>
    static T* find(const Window& w, const char* name)
    {
        for (T* candidate : w.view->findChildren<T*>(QString::fromLatin1(name)))
            if (candidate->isVisibleTo(w.view.get()))
                return candidate;
        return nullptr;
    }
    // Lists the visible buttons in the order the view holds them, with disabled ones marked. One
    // comparison thus covers which buttons there are, their order and their state.
    static QStringList buttons(const Window& w)
    {
        QStringList shown;
        for (auto* button : w.view->findChildren<FeedbackButton*>())
            if (button->isVisibleTo(w.view.get()))
                // A button that is only a picture goes by the name it gives accessibility.
                shown.append((button->text().isEmpty() ? button->accessibleName() : button->text())
                             + (button->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
        return shown;
    }

    int closes = 0;
    int discards = 0;
    bool supportAddress = true;
    bool mailWorks = true;
    std::vector<FeedbackMessage> mailed;
    QStringList chosen;
};

TEST_F(FeedbackViewTest, TheButtonsAndTheBannerFollowThePhaseAndEveryTitleFits)
{
    struct Case {
        const char* name;
        std::optional<FeedbackOutcome> first;
        bool address;
        QStringList buttons;
        const char* bannerTitle;
    };
    using O = FeedbackOutcome;
    // Each row gives the outcome of one delivery and what the window shows after it. No outcome
    // means the draft was only written, and a null title means there is no banner. Try Again is
    // missing after refused and noService, where the same message would fare no better, and Send
    // by Email… appears on a failure when there is an address for it.
    const Case cases[] = {
        {"writing",
         std::nullopt,
         true,
         {QStringLiteral("Add File…"), QStringLiteral("Cancel"), QStringLiteral("Send to Ozry")},
         nullptr},
        {"waiting",
         O::offline,
         true,
         {QStringLiteral("Stop retrying"), QStringLiteral("Close")},
         "Waiting for confirmation"},
        // Every failed draft can be thrown away: by Cancel, or by the cross where Cancel does not fit.
        {"busy",
         O::busy,
         true,
         {QStringLiteral("Add File…"), QStringLiteral("Discard this message"), QStringLiteral("Send by Email…"),
          QStringLiteral("Try Again")},
         "Too many messages at once"},
        {"refused",
         O::refused,
         true,
         {QStringLiteral("Add File…"), QStringLiteral("Cancel"), QStringLiteral("Send by Email…")},
         "quillbox.example didn’t accept this message"},
        {"unavailable",
         O::unavailable,
         true,
         {QStringLiteral("Add File…"), QStringLiteral("Discard this message"), QStringLiteral("Send by Email…"),
          QStringLiteral("Try Again")},
         "quillbox.example didn’t answer"},
        {"a certificate that fails",
         O::insecure,
         true,
         {QStringLiteral("Add File…"), QStringLiteral("Discard this message"), QStringLiteral("Send by Email…"),
          QStringLiteral("Try Again")},
         "quillbox.example couldn’t prove who it is"},
        {"no service",
         O::noService,
         true,
         {QStringLiteral("Add File…"), QStringLiteral("Cancel"), QStringLiteral("Send by Email…")},
         "This copy of Quillbox has no service to send to"},
        {"busy, no address",
         O::busy,
         false,
         {QStringLiteral("Add File…"), QStringLiteral("Cancel"), QStringLiteral("Try Again")},
         "Too many messages at once"},
        {"refused, no address",
         O::refused,
         false,
         {QStringLiteral("Add File…"), QStringLiteral("Cancel")},
         "quillbox.example didn’t accept this message"},
        {"no service, no address",
         O::noService,
         false,
         {QStringLiteral("Add File…"), QStringLiteral("Cancel"), QStringLiteral("Close")},
         "This copy of Quillbox has no service to send to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        supportAddress = c.address;
        Window w = open(draft());
        w.draft->setText(QStringLiteral("Hello"));
        if (c.first) {
            // The outcome has to be queued before send(). Until settle() runs, the draft is still
            // sending, and all three buttons have to be shown disabled.
            outcomes = {*c.first};
            w.draft->send();
            EXPECT_EQ(buttons(w),
                      (QStringList{QStringLiteral("Add File… (disabled)"), QStringLiteral("Cancel (disabled)"),
                                   QStringLiteral("Sending… (disabled)")}));
            settle();
        }
        EXPECT_EQ(buttons(w), c.buttons);
        auto* title = find<look::TextBlock>(w, "bannerTitle");
        // Comparing optionals lets one line check both that the banner is there and what it says;
        // two empty ones mean that rightly none is shown.
        EXPECT_EQ(title ? std::optional(title->text()) : std::nullopt,
                  c.bannerTitle ? std::optional(QString::fromUtf8(c.bannerTitle)) : std::nullopt);
        const bool waiting = c.first == FeedbackOutcome::offline;
        // While the message waits for its confirmation the editor is locked, and the hint about
        // replies gives way.
        EXPECT_EQ(find(w, "replyHint") != nullptr, !waiting) << "no hint while waiting";
        EXPECT_EQ(find(w, "message")->isEnabled(), !waiting);
        // Drawn at their own width and inside the 432 points between the insets: no title cut.
        w.view->layout()->activate();
        const QRect column(24, 0, 480 - 48, w.view->height());
        for (auto* button : w.view->findChildren<FeedbackButton*>()) {
            if (!button->isVisibleTo(w.view.get()))
                continue;
            // A button narrower than its preferred width would cut its title, and one outside the
            // column would reach into the inset. Each button's position is mapped to the view, as
            // it may sit in a nested widget.
            EXPECT_GE(button->width(), button->face().sizeHint().width()) << button->text().toStdString();
            const QRect at(button->mapTo(w.view.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(column.contains(at)) << button->text().toStdString();
        }
        if (w.draft->delivery().phase().kind == FeedbackDraft::Phase::Kind::failed) {
            // One of the two controls is visible in each failed phase, and either one has to call
            // the discard action exactly once.
            auto* discard = find<QAbstractButton>(w, "cancel") ? find<QAbstractButton>(w, "cancel")
                                                               : find<QAbstractButton>(w, "discard");
            ASSERT_NE(discard, nullptr);
            const int before = discards;
            QTest::mouseClick(discard, Qt::LeftButton);
            EXPECT_EQ(discards, before + 1);
        }
    }
}

TEST_F(FeedbackViewTest, CtrlReturnSendsAgainExceptWhenRefusedAndReturnClosesWhileWaiting)
{
    Window w = open(draft());
    QTest::keyClicks(find(w, "message"), QStringLiteral("Hello"));
    EXPECT_EQ(w.draft->text(), QStringLiteral("Hello"));
    // Each delivery uses up one entry: the first is busy, the second refused. The Ctrl+Return
    // after that must not deliver, so offline is left for the message sent further down.
    outcomes = {FeedbackOutcome::busy, FeedbackOutcome::refused, FeedbackOutcome::offline};
    QTest::keyClick(find(w, "message"), Qt::Key_Return, Qt::ControlModifier);
    settle();
    ASSERT_EQ(w.draft->delivery().phase(), FeedbackDraft::Phase::failedWith(FeedbackOutcome::busy));
    EXPECT_EQ(w.draft->text(), QStringLiteral("Hello")) << "Ctrl+Return is no line break";
    QTest::keyClick(find(w, "message"), Qt::Key_Return, Qt::ControlModifier);
    settle();
    ASSERT_EQ(w.draft->delivery().phase(), FeedbackDraft::Phase::failedWith(FeedbackOutcome::refused));
    QTest::keyClick(find(w, "message"), Qt::Key_Return, Qt::ControlModifier);
    settle();
    // A count of 2 after three key presses shows that the last one sent nothing.
    EXPECT_EQ(delivered.size(), 2u) << "refused: no Try Again, and the keys do nothing";

    // After a refusal a changed text can be sent again. This delivery takes the remaining offline
    // and puts the draft into the waiting phase.
    w.draft->setText(QStringLiteral("Hello again"));
    w.draft->send();
    settle();
    ASSERT_EQ(w.draft->delivery().phase().kind, PhaseKind::waiting);
    // The key goes to the window, not to the editor, which is disabled while waiting. Return then
    // does what the Close button does.
    QTest::keyClick(w.view.get(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
}

TEST_F(FeedbackViewTest, WarningsShowTheAttachmentLimitFirstThenTheLength)
{
    Window w = open(draft());
    // 20,000 characters are still allowed and one more brings the warning.
    w.draft->setText(QString(20'000, QLatin1Char('a')));
    EXPECT_FALSE(find(w, "warning"));
    w.draft->setText(QString(20'001, QLatin1Char('a')));
    ASSERT_TRUE(find<look::TextBlock>(w, "warning"));
    EXPECT_TRUE(find<look::TextBlock>(w, "warning")->text().startsWith(QStringLiteral("That’s more than 20,000")));
    // One byte over the limit is enough. The text is still too long here, so both warnings apply
    // and the one about the file has to win.
    w.draft->attachFiles({file(QStringLiteral("huge.bin"), attachmentLimitBytes + 1)});
    EXPECT_TRUE(find<look::TextBlock>(w, "warning")->text().startsWith(QStringLiteral("huge.bin is ")));
    EXPECT_FALSE(find(w, "send")->isEnabled());

    w.draft->setText(QStringLiteral(" "));
    EXPECT_TRUE(find<QPlainTextEdit>(w, "message")->toPlainText() == QStringLiteral(" "));
    EXPECT_FALSE(find(w, "send")->isEnabled()) << "one space hides the placeholder but cannot be sent";

    // This address brings up a warning of its own, which takes the place of the hint instead of
    // standing beside it.
    w.draft->setReplyTo(QStringLiteral("me@localhost"));
    EXPECT_TRUE(find(w, "replyWarning"));
    EXPECT_FALSE(find(w, "replyHint"));
}

TEST_F(FeedbackViewTest, AFileChipShowsItsNameAsTextInItsToolTips)
{
    Window w = open(draft());
    // A file name holds no slash: the tags stay open.
    const QString name = QStringLiteral("<b>notes &amp; <i>plans.txt");
    w.draft->attachFiles({file(name, 1)});
    // What the tooltip draws: Qt reads it as rich text when it guesses so.
    const auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    QStringList tips;
    for (const QWidget* widget : w.view->findChildren<QWidget*>())
        if (!widget->toolTip().isEmpty())
            tips.append(shown(widget->toolTip()));
    // Both the chip and its remove button have to show the name character by character.
    EXPECT_TRUE(tips.contains(name)) << tips.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(tips.contains(QStringLiteral("Remove ") + name)) << tips.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(FeedbackViewTest, TheAttachLastCaptureChipIsDisabledWithFourFiles)
{
    // The draft starts with a capture on offer but not attached. Three files leave room for it;
    // the fourth takes the last place and disables the chip.
    Window w = open(draft(frame()));
    for (int i = 0; i < 3; ++i)
        w.draft->attachFiles({file(QStringLiteral("f%1.txt").arg(i), 1)});
    EXPECT_TRUE(find(w, "attachCapture")->isEnabled());
    w.draft->attachFiles({file(QStringLiteral("f4.txt"), 1)});
    EXPECT_FALSE(find(w, "attachCapture")->isEnabled());
    // Removing a file makes room again. The click then has to attach the capture, which gets a
    // chip of its own with its size.
    w.draft->attachments().remove(w.draft->attachments().files().front().id);
    QTest::mouseClick(find(w, "attachCapture"), Qt::LeftButton);
    EXPECT_TRUE(w.draft->attachments().attachCapture());
    EXPECT_TRUE(find(w, "captureChip"));
    EXPECT_EQ(find<QLabel>(w, "captureSize")->text(), QStringLiteral("1 KB"));

    QTest::mouseClick(find(w, "previewCapture"), Qt::LeftButton);
    ASSERT_TRUE(w.draft->previewing());
    auto* sheet = w.view->findChild<CapturePreview*>();
    ASSERT_TRUE(sheet);
    // Removing the capture from inside the preview has to do two things: detach it and close the
    // preview.
    QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("remove")), Qt::LeftButton);
    EXPECT_FALSE(w.draft->attachments().attachCapture());
    EXPECT_FALSE(w.draft->previewing());
}

TEST_F(FeedbackViewTest, EmailTakesTheMessageAndDiscardsOrLeavesANoteWhenNoMailAppCan)
{
    // Refused, the outbox has let the message go; with no service it keeps it until it goes by email.
    for (const auto& [outcome, kept] :
         {std::pair{FeedbackOutcome::refused, 0u}, std::pair{FeedbackOutcome::noService, 1u}}) {
        SCOPED_TRACE(int(outcome));
        // Both cases run in one fixture, so the counter and the list are cleared to keep the first
        // case out of the second one's numbers.
        discards = 0;
        mailed.clear();
        Window w = open(draft());
        w.draft->setText(QStringLiteral("Hello"));
        outcomes = {outcome};
        w.draft->send();
        settle();
        EXPECT_EQ(outbox->pending().size(), kept);
        // Has to be set before the click, which takes over the value. The note appears only after
        // settle() has brought the failed answer.
        mailWorks = false;
        QTest::mouseClick(find(w, "sendByEmail"), Qt::LeftButton);
        EXPECT_EQ(find<look::TextBlock>(w, "note"), nullptr) << "no answer yet";
        settle();
        EXPECT_EQ(mailed.size(), 1u);
        EXPECT_EQ(discards, 0);
        EXPECT_EQ(find<look::TextBlock>(w, "note")->text(),
                  QStringLiteral("No mail app could open a draft. Set one up in your mail app, or try again later."));
        // A failed attempt by email costs nothing: the text is still in the editor and the outbox
        // holds what it held before.
        EXPECT_EQ(find<QPlainTextEdit>(w, "message")->toPlainText(), QStringLiteral("Hello"));
        EXPECT_EQ(outbox->pending().size(), kept);
        mailWorks = true;
        QTest::mouseClick(find(w, "sendByEmail"), Qt::LeftButton);
        // The click alone must not discard, since the mail program could still fail. Only its
        // positive answer discards the draft and takes the message out of the outbox.
        EXPECT_EQ(discards, 0) << "kept until the mail program has it";
        EXPECT_EQ(outbox->pending().size(), kept);
        settle();
        EXPECT_EQ(discards, 1);
        EXPECT_TRUE(outbox->pending().empty()) << "gone by email, so not again later";
    }
}

TEST_F(FeedbackViewTest, TheEditorTakesTheFocusOnlyWhenTheDraftIsEditable)
{
    // The draft fails before a view exists, so the window opens straight into the failed phase.
    // The text can be edited there, and the editor takes the focus.
    auto failing = draft();
    failing->setText(QStringLiteral("Hello"));
    outcomes = {FeedbackOutcome::busy};
    failing->send();
    settle();
    Window w = open(std::move(failing));
    EXPECT_TRUE(find(w, "message")->hasFocus());

    // Keeps the delivery unanswered, so the second window opens while its draft is still sending.
    // Its editor is visible but must not have the focus.
    holdDeliveries = true;
    auto sending = draft();
    sending->setText(QStringLiteral("Hello"));
    sending->send();
    Window busy = open(std::move(sending));
    ASSERT_EQ(busy.draft->delivery().phase().kind, PhaseKind::sending);
    ASSERT_TRUE(find(busy, "message"));
    EXPECT_FALSE(find(busy, "message")->hasFocus());
}

TEST_F(FeedbackViewTest, TheSentScreenSaysWhereTheReplyGoesAndWhatWasSent)
{
    Window w = open(draft());
    w.draft->setText(QStringLiteral("First line\nsecond line\nthird line\nfourth line"));
    w.draft->send();
    settle();
    ASSERT_EQ(w.draft->delivery().phase().kind, PhaseKind::sent);
    ASSERT_TRUE(find(w, "sentScreen"));
    EXPECT_EQ(find<look::TextBlock>(w, "replyLine")->text(),
              QStringLiteral("You left no address, so I can’t reply. Thank you for writing."));
    EXPECT_EQ(find<look::TextBlock>(w, "summaryLine")->text(), QStringLiteral("With Linux details"));
    // The text sent has four lines; the summary shows at most two of them.
    EXPECT_EQ(find<look::TextBlock>(w, "sentText")->maximumLines(), 2);
    auto* badge = find<CheckBadge>(w, "checkBadge");
    ASSERT_TRUE(badge);
    // The expected size depends on whether the photo could be loaded: with it the badge is small,
    // 22 and ringed; without it the badge stands alone at 40 with no ring.
    EXPECT_EQ(badge->badgeSize(), look::OzryPhoto::image().isNull() ? 40 : 22);
    EXPECT_EQ(badge->ringed(), !look::OzryPhoto::image().isNull());
    QTest::keyClick(w.view.get(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);

    // No other part of this date and time contains 42, so finding it would mean that seconds are
    // shown. The minutes are looked for as 05, which holds for a 12-hour and a 24-hour clock.
    const QDateTime sentAt = QDateTime(QDate(2026, 3, 14), QTime(13, 5, 42));
    EXPECT_FALSE(FeedbackSent::sentText(sentAt).contains(QStringLiteral("42"))) << "no seconds";
    EXPECT_TRUE(FeedbackSent::sentText(sentAt).contains(QStringLiteral("05")))
        << FeedbackSent::sentText(sentAt).toStdString();

    // The reply address is the one field filled in, and the line follows from it alone.
    FeedbackMessage withAddress;
    withAddress.replyTo = QStringLiteral("me@example.com");
    EXPECT_EQ(FeedbackSent::replyLine(withAddress), QStringLiteral("I’ll reply to me@example.com."));
}

} // namespace
