#include "setup/SetupView.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/TextBlock.h"
#include "platform/Clock.h"
#include "services/UsageReporter.h"
#include "setup/ScenePalette.h"
#include "setup/SceneViews.h"
#include "setup/SetupButton.h"
#include "setup/SetupFooter.h"
#include "setup/SetupScreens.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace setup {

SetupView::SetupView(SetupContext& context, bool replay, QWidget* parent)
    : QWidget(parent), context_(context), replay_(replay)
{
    setFixedSize(fixedSize);
    const QScreen* shown = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen();
    scene_ = new ForestCamScene(context.clock(), shown ? shown->devicePixelRatio() : 1.0, this);
    scene_->move(0, 0);
    auto* marks = new CaptureMarks(this);
    marks->move(marksOrigin);
    auto* badge = new LiveBadge(this);
    badge->resize(badge->sizeHint());
    badge->move(fixedSize.width() - 24 - badge->width(), 20);

    QWidget* glass = makeSceneGlass(26, this);
    glass->setGeometry(columnFrame);
    auto* shadow = new QGraphicsDropShadowEffect(glass);
    shadow->setBlurRadius(44);
    shadow->setOffset(0, 18);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.3f));
    glass->setGraphicsEffect(shadow);

    column_ = new QWidget(this);
    column_->setGeometry(columnFrame);
    look::setAppearance(column_, look::ColorScheme::dark);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(columnPadding, 32, columnPadding, 24);
    columnLayout->setSpacing(0);
    screenArea_ = new QVBoxLayout;
    screenArea_->setSpacing(16);
    screenArea_->addStretch(1);
    warningLine_ = new QLabel(column_);
    warningLine_->setTextFormat(Qt::PlainText);
    warningLine_->setWordWrap(true);
    warningLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warningLine_->setFont(look::systemFont(12));
    QPalette palette = warningLine_->palette();
    palette.setColor(QPalette::WindowText, ScenePalette::alarm().resolve(look::ColorScheme::dark));
    warningLine_->setPalette(palette);
    warningLine_->hide();
    screenArea_->addWidget(warningLine_);
    screenArea_->addStretch(1);
    columnLayout->addLayout(screenArea_, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    dots_ = new ProgressDots(column_);
    footer->addWidget(dots_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footerHost_ = new QWidget(column_);
    // One height for every trailing item, so that the screen above does not move between screens.
    footerHost_->setFixedHeight(QFontMetrics(look::systemFont(12)).height() + 2);
    auto* trailing = new QHBoxLayout(footerHost_);
    trailing->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(footerHost_, 0, Qt::AlignVCenter);
    columnLayout->addLayout(footer);

    connect(&context_, &SetupContext::changed, this, &SetupView::refresh);
    capture::ScreenRecordingPermission& permission = context_.permission();
    connect(&permission, &capture::ScreenRecordingPermission::fullAccessChanged, this, &SetupView::refresh);
    connect(&permission, &capture::ScreenRecordingPermission::previouslyHandledChanged, this, &SetupView::refresh);
    connect(&permission, &capture::ScreenRecordingPermission::checkingChanged, this, &SetupView::refresh);
    connect(&permission, &capture::ScreenRecordingPermission::checkMessageChanged, this, &SetupView::refresh);
    // A grant made elsewhere shows as soon as the user comes back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            context_.permission().refresh();
    });
    rebuildScreen();
    followTuck();
}

SetupView::~SetupView()
{
    rebuilding_ = true;
    if (screen_ && screen_->kind() == SetupScreen::shortcut)
        context_.endSetupRecording();
}

SetupScreen SetupView::currentScreen() const
{
    return setup::currentScreen(context_.captured(), started(), context_.nextStep(context_.permission().fullAccess()));
}

void SetupView::markUsageExplained()
{
    context_.usage().markExplained();
}

bool SetupView::tucked() const
{
    return scene_->tucked();
}

void SetupView::setWarning(const QString& text)
{
    warning_ = text;
    warningLine_->setText(text);
    warningLine_->setVisible(!text.isEmpty());
}

void SetupView::setKeyProblem(const QString& text)
{
    if (text == keyProblem_)
        return;
    keyProblem_ = text;
    if (screen_)
        screen_->refresh();
}

SetupButton* SetupView::button(const QString& title) const
{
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
        QMetaObject::invokeMethod(
            this, [this, active] { reportInFront(active); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void SetupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The plan is made each time the guide comes on screen, from the access found then.
    context_.permission().refresh();
    plan_ = makePlan(replay_, context_.permission().fullAccess());
    refresh();
    const bool active = isActiveWindow();
    QMetaObject::invokeMethod(
        this, [this, active] { reportInFront(active); }, Qt::QueuedConnection);
}

void SetupView::reportInFront(bool inFront)
{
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
    const std::pair<SetupScreen, bool> key{current,
                                           current == SetupScreen::access && context_.permission().fullAccess()};
    if (!screen_ || key != shownKey_)
        rebuildScreen();
    else
        screen_->refresh();
    dots_->setPlan(plan_, current);
    followTuck();
}

void SetupView::rebuildScreen()
{
    rebuilding_ = true;
    if (SetupScreenView* old = std::exchange(screen_, nullptr)) {
        // The recorder leaving the screen ends the guide's recording.
        if (old->kind() == SetupScreen::shortcut)
            context_.endSetupRecording();
        // Later: the click that brought the change may still be running in one of its buttons.
        old->hide();
        screenArea_->removeWidget(old);
        old->deleteLater();
    }
    const SetupScreen current = currentScreen();
    shownKey_ = {current, current == SetupScreen::access && context_.permission().fullAccess()};
    screen_ = makeScreen(current, *this);
    screen_->setParent(column_);
    // Between the two stretches, above the warning line.
    screenArea_->insertWidget(1, screen_);
    screen_->show();

    if (QWidget* old = std::exchange(footerTrailing_, nullptr)) {
        old->hide();
        old->deleteLater();
    }
    if (current == SetupScreen::welcome) {
        auto* text = new look::TextBlock(QStringLiteral("About a minute"), look::systemFont(12),
                                         ScenePalette::secondaryText(), 0, footerHost_);
        text->setMaximumLines(1);
        footerTrailing_ = text;
    } else if (current == SetupScreen::access) {
        auto* link = new SetupLink(QStringLiteral("More options\u2026"), footerHost_);
        connect(link, &QAbstractButton::clicked, this, [this] { context_.moreAccess(); });
        footerTrailing_ = link;
    }
    if (footerTrailing_) {
        footerHost_->layout()->addWidget(footerTrailing_);
        footerTrailing_->show();
    }
    dots_->setPlan(plan_, current);
    rebuilding_ = false;
    Q_EMIT screenChanged(current);
}

void SetupView::followTuck()
{
    const bool captured = context_.captured();
    // The wait starts again whenever the capture or the window's being in front changes.
    const bool key = captured && inFront_;
    if (tuckKey_ == key)
        return;
    tuckKey_ = key;
    tuck_.reset();
    if (!captured) {
        scene_->setTucked(false, false);
        return;
    }
    if (!inFront_)
        return;
    tuck_ = context_.clock().after(tuckDelay, this, [this] {
        tuck_.reset();
        scene_->setTucked(true, true);
    });
}

} // namespace setup
