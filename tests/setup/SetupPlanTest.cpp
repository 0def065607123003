/*
 * Checks the plain functions behind the setup guide: which screens a run has, which of them is
 * current, what the dots and sentences say, and how a scene picture is named, loaded and cropped.
 * Most tests walk a table of cases and print the case's name when one fails. The plan tests build
 * on one another, since the dots are measured against plans that makePlan returns. No window is
 * opened, yet the scene tests create pixmaps, so a QGuiApplication must exist before they run.
 */
#include "setup/SetupPlan.h"
#include "fakes/FakeKeyboardLayout.h"
#include "setup/SceneImage.h"
#include "setup/SetupTexts.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace setup;
using look::Shortcut;
using S = SetupScreen;

namespace {

// The modifier pair of nearly every shortcut below. SetupViewTest.cpp compares the same pair as
// the number 0x900, so the two must stay in step.
constexpr quint32 ctrlAlt = Shortcut::ctrlBit | Shortcut::altBit;

TEST(SetupPlan, HasTheAccessScreenOnlyInAReplayOrWithoutFullAccess)
{
    // The access screen is left out in just one of the four combinations: not a replay, and access
    // already there. A replay shows it even when access is granted, which gives four screens
    // instead of three.
    struct Case {
        const char* name;
        bool replay;
        bool fullAccess;
        std::vector<S> plan;
    } cases[] = {
        {"first launch with access", false, true, {S::welcome, S::shortcut, S::finale}},
        {"first launch without access", false, false, {S::welcome, S::access, S::shortcut, S::finale}},
        {"replay with access", true, true, {S::welcome, S::access, S::shortcut, S::finale}},
        {"replay without access", true, false, {S::welcome, S::access, S::shortcut, S::finale}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makePlan(c.replay, c.fullAccess), c.plan) << c.name;
}

TEST(SetupPlan, CurrentScreenFollowsTheCaptureTheStartAndTheStep)
{
    // The rows fix an order of precedence. A capture wins over everything, so captured without
    // started still gives the finale although the next step is access. Without a capture, a guide
    // that has not started shows the welcome whatever the step says, and only then does the step
    // choose the screen.
    struct Case {
        const char* name;
        bool captured;
        bool started;
        prefs::SetupStep next;
        S screen;
    } cases[] = {
        {"not started", false, false, prefs::SetupStep::shortcut, S::welcome},
        {"started, access missing", false, true, prefs::SetupStep::access, S::access},
        {"started, access there", false, true, prefs::SetupStep::shortcut, S::shortcut},
        {"captured before starting", true, false, prefs::SetupStep::access, S::finale},
        {"captured", true, true, prefs::SetupStep::shortcut, S::finale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currentScreen(c.captured, c.started, c.next), c.screen) << c.name;
}

TEST(SetupPlan, DotsNameTheScreenAmongThePlan)
{
    // Both plans come from makePlan, so the labels below also depend on its screen counts: three
    // without the access screen, four with it.
    const std::vector<S> three = makePlan(false, true);
    const std::vector<S> four = makePlan(true, true);
    struct Case {
        const char* name;
        std::vector<S> plan;
        S current;
        // The index counts from 0 and the label from 1, so the finale of four has index 3 and
        // reads "Screen 4 of 4". An empty plan still counts as one screen, which keeps the label
        // from saying "of 0".
        int index;
        QString label;
    } cases[] = {
        {"welcome of three", three, S::welcome, 0, QStringLiteral("Screen 1 of 3")},
        {"shortcut of three", three, S::shortcut, 1, QStringLiteral("Screen 2 of 3")},
        {"access of four", four, S::access, 1, QStringLiteral("Screen 2 of 4")},
        {"finale of four", four, S::finale, 3, QStringLiteral("Screen 4 of 4")},
        // Access lost after a plan without it: the first dot.
        {"access not in the plan", three, S::access, 0, QStringLiteral("Screen 1 of 3")},
        {"no plan yet", {}, S::welcome, 0, QStringLiteral("Screen 1 of 1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dotIndex(c.plan, c.current), c.index) << c.name;
        EXPECT_EQ(dotsLabel(c.plan, c.current), c.label) << c.name;
    }
}

TEST(SetupTexts, FollowTheShortcutsAndTheRecording)
{
    fakes::FakeKeyboardLayout layout;
    // A shortcut stores a key code, and its letter comes from the layout. With the US letters,
    // code 13 reads W and code 15 reads R, which the expected sentences rely on.
    layout.useUSLetters();
    const Shortcut w{13, ctrlAlt};
    const Shortcut r{15, ctrlAlt};
    const Shortcut threeModifiers{13, ctrlAlt | Shortcut::shiftBit};
    struct Case {
        const char* name;
        // An empty optional means that no shortcut is set. The tray text then drops that
        // shortcut's sentence, and the other sentence stays as it is.
        std::optional<Shortcut> chooser;
        std::optional<Shortcut> repeat;
        bool recording;
        QString tray;
        QString sentence;
        QString keep;
    } cases[] = {
        {"both shortcuts", w, r, false,
         QStringLiteral("Quillbox lives in the panel\u2019s tray. Press Ctrl + Alt + W whenever you need a window. "
                        "Ctrl + Alt + R captures the same one again."),
         QStringLiteral("Press Ctrl + Alt + W, here or in any app. Arrow keys choose a window, Return captures it."),
         QStringLiteral("Keep Ctrl + Alt + W")},
        {"no chooser shortcut", std::nullopt, r, false,
         QStringLiteral("Quillbox lives in the panel\u2019s tray. Ctrl + Alt + R captures the same one again."),
         QStringLiteral("No shortcut is set yet. Choose one, or open the window list with the button below."),
         QStringLiteral("Cancel")},
        {"no shortcut at all", std::nullopt, std::nullopt, false,
         QStringLiteral("Quillbox lives in the panel\u2019s tray."),
         QStringLiteral("No shortcut is set yet. Choose one, or open the window list with the button below."),
         QStringLiteral("Cancel")},
        // Four caps do not fit the button.
        {"three modifiers", threeModifiers, std::nullopt, false,
         QStringLiteral("Quillbox lives in the panel\u2019s tray. Press Ctrl + Alt + Shift + W whenever you need a "
                        "window."),
         QStringLiteral("Press Ctrl + Alt + Shift + W, here or in any app. Arrow keys choose a window, Return captures "
                        "it."),
         QStringLiteral("Cancel")},
        {"recording", w, r, true,
         QStringLiteral("Quillbox lives in the panel\u2019s tray. Press Ctrl + Alt + W whenever you need a window. "
                        "Ctrl + Alt + R captures the same one again."),
         QStringLiteral("Hold Ctrl, Alt or Super, then press a letter or a number. Each key appears here as you press "
                        "it."),
         QStringLiteral("Keep Ctrl + Alt + W")},
    };
    // Recording changes only the shortcut sentence. The other two functions are not given the
    // flag, so the recording row expects the same tray text and button title as the row with both
    // shortcuts.
    for (const Case& c : cases) {
        EXPECT_EQ(traySentence(c.chooser, c.repeat, &layout), c.tray) << c.name;
        EXPECT_EQ(shortcutSentence(c.chooser, c.recording, &layout), c.sentence) << c.name;
        EXPECT_EQ(keepButtonTitle(c.chooser, &layout), c.keep) << c.name;
    }
}

TEST(SetupTexts, StatusCaptionShowsAProblemFirst)
{
    // A problem hides the recording state, so both values of the flag must give the same text. An
    // empty problem means there is none, and the flag then picks the caption.
    const QString problem = QStringLiteral("That shortcut is unavailable. Choose another combination.");
    EXPECT_EQ(statusCaption(problem, true), problem);
    EXPECT_EQ(statusCaption(problem, false), problem);
    EXPECT_EQ(statusCaption(QString(), true), QStringLiteral("Listening for your keys"));
    EXPECT_EQ(statusCaption(QString(), false), QStringLiteral("Waiting for your first capture"));
}

// A canvas whose visible scene is green, framed by a red band where the crop must cut.
QImage sceneArt(QSize pixels)
{
    QImage art(pixels, QImage::Format_ARGB32);
    art.fill(Qt::red);
    // The rectangle below is given in canvas points, and this factor turns them into pixels. For
    // art 1680 pixels wide it is 2, so the green area starts at (8, 116) and measures 1664 by
    // 1032.
    const double s = pixels.width() / sceneCanvas.width();
    QPainter p(&art);
    p.fillRect(QRectF(4 * s, 58 * s, 832 * s, 516 * s), Qt::green);
    return art;
}

TEST(SceneImage, CropsTheVisibleSceneAtEveryDensity)
{
    struct Case {
        const char* name;
        QSize art;
        QSize cropped;
        qreal ratio;
    } cases[] = {
        {"plain", {840, 580}, {832, 516}, 1},
        {"twice the density", {1680, 1160}, {1664, 1032}, 2},
    };
    for (const Case& c : cases) {
        const std::optional<QPixmap> scene = loadSceneImage(sceneArt(c.art));
        // Stops the test here when nothing was loaded, because the lines below dereference the
        // optional.
        ASSERT_TRUE(scene) << c.name;
        // The size is in pixels, while the device-independent size divides it by the ratio: 1664
        // by 1032 at ratio 2 is 832 by 516 points. Both densities must therefore fill the same
        // sceneSize.
        EXPECT_EQ(scene->size(), c.cropped) << c.name;
        EXPECT_EQ(scene->devicePixelRatio(), c.ratio) << c.name;
        EXPECT_EQ(scene->deviceIndependentSize(), sceneSize) << c.name;
        // Nothing of the band is left on any edge.
        const QImage image = scene->toImage();
        // The last pixel is at width minus 1 and height minus 1. A crop shifted by a single pixel
        // in any direction would bring red into at least two of these corners.
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                    QPoint(image.width() - 1, image.height() - 1)})
            EXPECT_EQ(image.pixelColor(corner), QColor(Qt::green))
                << c.name << " at " << corner.x() << "," << corner.y();
    }
}

TEST(SceneImage, GivesNoneForAMissingOrEmptyPicture)
{
    // Both ways of loading must report failure through an empty optional: a null image handed in
    // directly, and a name that has no picture behind it, at either density.
    EXPECT_FALSE(loadSceneImage(QImage()));
    EXPECT_FALSE(loadSceneImage(QStringLiteral("NoSuchScene"), 1));
    EXPECT_FALSE(loadSceneImage(QStringLiteral("NoSuchScene"), 2));
}

TEST(SceneImage, TakesTheDenseFileOnlyAboveOnePixelAPoint)
{
    // The limit is strict: exactly 1 takes the plain file, and anything above it, such as 1.25,
    // takes the @2x file, to be scaled down rather than up. A ratio below 1 also stays with the
    // plain file.
    EXPECT_EQ(sceneImagePath(QStringLiteral("Captured"), 1), QStringLiteral(":/Captured.png"));
    EXPECT_EQ(sceneImagePath(QStringLiteral("Captured"), 1.25), QStringLiteral(":/Captured@2x.png"));
    EXPECT_EQ(sceneImagePath(QStringLiteral("Tucked"), 2), QStringLiteral(":/Tucked@2x.png"));
    EXPECT_EQ(sceneImagePath(QStringLiteral("Tucked"), 0.5), QStringLiteral(":/Tucked.png"));
}

} // namespace
