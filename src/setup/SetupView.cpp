/*
 * Shows the setup guide and keeps it in step with the program's models. Model, hotkey, preference
 * and permission signals all lead to refresh(), which works out the current screen afresh and
 * either updates the shown one or has rebuildScreen() replace it. The dots and the scene's tuck
 * are brought up to date on the same path. The plan behind the dots is made only when the view is
 * shown, while window activation reaches the tuck separately through reportInFront().
 */
#include "setup/SetupView.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/TextBlock.h"
#include "platform/Clock.h"
#include "prefs/HotKeys.h"
#include "prefs/Preferences.h"
#include "services/UsageReporter.h"
#include "setup/ScenePalette.h"
#include "setup/SceneTuck.h"
#include "setup/SceneViews.h"
#include "setup/SetupButton.h"
#include "setup/SetupColumn.h"
#include "setup/SetupFooter.h"
#include "setup/SetupScreens.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace setup {

SetupView::SetupView(SetupContext context, bool replay, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), replay_(replay)
{
    setFixedSize(fixedSize);
    // The scene and the glass are made before the column because later siblings are stacked on top
    // in Qt.
    addScene();
    column_ = new SetupColumn(columnPadding, this);
    column_->setGeometry(columnFrame);
    // The model may be null; started() and captured() then stay false and the other sources still
    // drive refresh().
    if (prefs::SetupModel* model = context_.model) {
        connect(model, &prefs::SetupModel::capturedChanged, this, &SetupView::refresh);
        connect(model, &prefs::SetupModel::replayStepChanged, this, &SetupView::refresh);
        connect(model, &prefs::SetupModel::startedChanged, this, &SetupView::refresh);
    }
    connect(&context_.hotkeys, &prefs::HotKeys::changed, this, &SetupView::refresh);
    connect(&context_.prefs, &prefs::Preferences::atLoginChanged, this, &SetupView::refresh);
    capture::ScreenRecordingPermission& permission = context_.permission;
    connect(&permission, &capture::ScreenRecordingPermission::fullAccessChanged, this, &SetupView::refresh);
    connect(&permission, &capture::ScreenRecordingPermission::previouslyHandledChanged, this, &SetupView::refresh);
    connect(&permission, &capture::ScreenRecordingPermission::checkingChanged, this, &SetupView::refresh);
    connect(&permission, &capture::ScreenRecordingPermission::checkMessageChanged, this, &SetupView::refresh);
    // A grant made elsewhere shows as soon as the user comes back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            context_.permission.refresh();
    });
    // The plan is still empty here and is filled by showEvent(). The creator cannot have connected
    // to screenChanged yet, so it has to read the first screen from screenView().
    rebuildScreen();
    followTuck();
}

// The scene with its marks and badge, and the glass the column stands on.
void SetupView::addScene()
{
    // With no screen at all the scene is made for a pixel ratio of 1.0.
    const QScreen* shown = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen();
    scene_ = new ForestCamScene(context_.clock, shown ? shown->devicePixelRatio() : 1.0, this);
    scene_->move(0, 0);
    tuck_ = std::make_unique<SceneTuck>(*scene_, context_.clock, tuckDelay, this);
    auto* marks = new CaptureMarks(this);
    marks->move(marksOrigin);
    auto* badge = new LiveBadge(this);
    badge->resize(badge->sizeHint());
    // Needs the width set by the resize above: a badge 80 wide lands at x = 960 - 24 - 80 = 856,
    // which leaves 24 to the right edge.
    badge->move(fixedSize.width() - 24 - badge->width(), 20);

    // The glass is a sibling of the column with the same frame, so the shadow effect applies to
    // the glass and not to the column's contents.
    QWidget* glass = makeSceneGlass(26, this);
    glass->setGeometry(columnFrame);
    auto* shadow = new QGraphicsDropShadowEffect(glass);
    shadow->setBlurRadius(44);
    shadow->setOffset(0, 18);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.3f));
    glass->setGraphicsEffect(shadow);
}

SetupView::~SetupView()
{
    // Keeps refresh() from building a screen if ending the recording signals a change. The child
    // widgets still exist here, as QWidget deletes them after this body and after tuck_ is gone.
    rebuilding_ = true;
    if (screenView() && screenView()->kind() == SetupScreen::shortcut)
        context_.hotkeys.endRecording(prefs::HotKeys::Recorder::setup());
}

SetupScreenView* SetupView::screenView() const
{
    return column_->screen();
}

ProgressDots* SetupView::dots() const
{
    return column_->dots();
}

SetupScreen SetupView::currentScreen() const
{
    const bool fullAccess = context_.permission.fullAccess();
    // Without a model the step depends on access alone: the shortcut when it is full, else the
    // access step.
    const prefs::SetupStep next = context_.model ? context_.model->nextStep(fullAccess)
                                  : fullAccess   ? prefs::SetupStep::shortcut
                                                 : prefs::SetupStep::access;
    return setup::currentScreen(captured(), started(), next);
}

void SetupView::markStarted()
{
    // No screen is switched here; that follows when the model signals and refresh() runs.
    if (context_.model)
        context_.model->markStarted();
}

void SetupView::continuePastAccess()
{
    if (context_.model)
        context_.model->continuePastAccess();
}

void SetupView::markUsageExplained()
{
    context_.usage.markExplained();
}

bool SetupView::tucked() const
{
    return scene_->tucked();
}

void SetupView::setWarning(const QString& text)
{
    warning_ = text;
    column_->setWarning(text);
}

void SetupView::setKeyProblem(const QString& text)
{
    if (text == keyProblem_)
        return;
    // Stored before the refresh so that a screen reading keyProblem() gets the new text.
    keyProblem_ = text;
    if (screenView())
        screenView()->refresh();
}

SetupButton* SetupView::button(const QString& title) const
{
    // Titles must match exactly. isVisibleTo() ignores whether the window itself is shown, so a
    // button can be found before the guide is on screen.
    for (SetupButton* button : findChildren<SetupButton*>())
        if (button->text() == title && button->isVisibleTo(this) && button->isEnabled())
            return button;
    return nullptr;
}

bool SetupView::event(QEvent* event)
{
    // Whether the window is the active one, told after the event has been handled.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        const bool active = event->type() == QEvent::WindowActivate;
        // The flag is copied because the event is gone when the queued call runs; with this view
        // as context, the call is dropped if the view is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, active] { reportInFront(active); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void SetupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The plan is made each time the guide comes on screen, from the access found then.
    context_.permission.refresh();
    // Stays fixed until the next show, so access granted meanwhile can change the current screen
    // but not the plan.
    plan_ = makePlan(replay_, context_.permission.fullAccess());
    // Called directly because the new plan must reach the dots even when the permission check
    // signals no change.
    refresh();
    const bool active = isActiveWindow();
    QMetaObject::invokeMethod(
        this, [this, active] { reportInFront(active); }, Qt::QueuedConnection);
}

void SetupView::reportInFront(bool inFront)
{
    // Showing and activating the window can both queue the same value; the second is dropped here.
    if (inFront == inFront_)
        return;
    inFront_ = inFront;
    followTuck();
}

void SetupView::refresh()
{
    if (rebuilding_)
        return;
    const SetupScreen current = currentScreen();
    // Access granted while the access screen stays current turns {access, false} into {access,
    // true} and forces a rebuild. For the other screens the flag is false, so the same grant only
    // refreshes them.
    const std::pair<SetupScreen, bool> key{current, current == SetupScreen::access && context_.permission.fullAccess()};
    if (!screenView() || key != shownKey_)
        rebuildScreen();
    else
        screenView()->refresh();
    dots()->setPlan(plan_, current);
    followTuck();
}

void SetupView::rebuildScreen()
{
    // Signals raised during the swap are dropped by refresh(), which would otherwise start a
    // second rebuild inside this one.
    rebuilding_ = true;
    // The recorder leaving the screen ends the guide's recording.
    if (screenView() && screenView()->kind() == SetupScreen::shortcut)
        context_.hotkeys.endRecording(prefs::HotKeys::Recorder::setup());
    column_->dropScreen();
    const SetupScreen current = currentScreen();
    // Must be formed just as in refresh(); a different key would rebuild the screen on each
    // signal.
    shownKey_ = {current, current == SetupScreen::access && context_.permission.fullAccess()};
    column_->showScreen(makeScreen(current, *this));
    column_->setFooterTrailing(makeFooterItem(current));
    dots()->setPlan(plan_, current);
    // Cleared before the signal, so a change made by a receiver is followed as usual.
    rebuilding_ = false;
    Q_EMIT screenChanged(current);
}

QWidget* SetupView::makeFooterItem(SetupScreen screen)
{
    if (screen == SetupScreen::welcome) {
        auto* text = new look::TextBlock(QStringLiteral("About a minute"), look::systemFont(12),
                                         ScenePalette::secondaryText(), 0, column_->footerHost());
        text->setMaximumLines(1);
        return text;
    }
    if (screen == SetupScreen::access) {
        auto* link = new SetupLink(QStringLiteral("More options\u2026"), column_->footerHost());
        connect(link, &QAbstractButton::clicked, this, [this] { context_.moreAccess(); });
        return link;
    }
    // The shortcut screen and the finale have no trailing item, and the null goes to the column as
    // it is.
    return nullptr;
}

void SetupView::followTuck()
{
    // Both conditions are passed each time, so their order does not matter: a capture made while
    // the window is behind gives (true, false), and coming to the front then gives (true, true).
    tuck_->follow(captured(), inFront_);
}

} // namespace setup
