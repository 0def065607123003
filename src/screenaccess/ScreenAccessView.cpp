/*
 * Builds the Screen Access window and keeps it in step with the permission model. Signals from the
 * model lead to redraw, which reads the whole model again and sets texts, visibility and button
 * states, so the order of the signals does not matter. Clicks go the other way: to the model for a
 * check or a request, or to the callbacks the owner has set. The model is refreshed on the first
 * show and whenever the application becomes active. The path field needs its own care, because its
 * height and colours are worked out here.
 */
#include "screenaccess/ScreenAccessView.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/Palette.h"
#include "look/QBButtonStyle.h"
#include "look/TextBlock.h"
#include "platform/FileReveal.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace screenaccess {

namespace Palette = look::Palette;

namespace {

// The connection has the parent as its context, so it ends when the parent is destroyed, and the
// button is the parent's child, so nobody else has to delete it.
QPushButton* button(const QString& label, bool primary, QWidget* parent, std::function<void()> action)
{
    auto* b = new QPushButton(label, parent);
    look::QBButtonStyle::apply(b, primary);
    QObject::connect(b, &QPushButton::clicked, parent, [action = std::move(action)] { action(); });
    return b;
}

// Lines the widgets up from the left; the stretch at the end takes the spare width. The widgets
// must already have their parent, since the returned layout does not belong to one yet.
QHBoxLayout* row(std::initializer_list<QWidget*> items)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return layout;
}

} // namespace

ScreenAccessView::ScreenAccessView(capture::ScreenRecordingPermission& permission, QString program,
                                   platform::FileReveal& reveal, QWidget* parent)
    : QWidget(parent), permission_(permission), program_(std::move(program)), reveal_(reveal)
{
    setFixedSize(fixedSize);
    // Texts left empty here, and the empty button labels further down, are filled in by redraw at
    // the end of the constructor.
    title_ = new look::TextBlock({}, look::systemFont(17, QFont::DemiBold), Palette::textPrimary(), 0, this);
    explanation_ = new look::TextBlock({}, look::systemFont(13), Palette::textPrimary(), 0, this);

    // Selectable, and broken anywhere: a path has few spaces to break at.
    path_ = new QTextEdit(this);
    path_->setReadOnly(true);
    path_->setPlainText(program_);
    path_->setFrameShape(QFrame::NoFrame);
    // Neither scroll bar is needed: long paths wrap, and the height is always set to that of the
    // wrapped text.
    path_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    path_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    path_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Together with the transparent base colour from restylePath, this lets the background drawn
    // in paintEvent show through.
    path_->viewport()->setAutoFillBackground(false);
    path_->document()->setDocumentMargin(0);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(look::systemFont(11).pointSizeF());
    path_->setFont(mono);
    // The 48 are the layout's left and right margins of 24 each, which leaves 530 - 48 = 482 for
    // the path. Change both places together.
    path_->setFixedWidth(fixedSize.width() - 48);
    // As tall as its lines, however the font or the width come out.
    connect(path_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, path_,
            [this](const QSizeF& size) { path_->setFixedHeight(int(std::ceil(size.height()))); });

    advice_ = new look::TextBlock(
        QStringLiteral("Already enabled? If the list still fails after checking this copy, replace the old Quillbox "
                       "entry in System Settings with the app shown above. Reopen it if the system asks."),
        look::systemFont(12), Palette::textSecondary(), 0, this);
    checkResult_ = new look::TextBlock({}, look::systemFont(12), Palette::textSecondary(), 0, this);
    settingsWhere_ = new look::TextBlock({}, look::systemFont(12), Palette::textSecondary(), 0, this);
    // Stays hidden until openSettings has found that no settings opened and has a place to name.
    settingsWhere_->hide();

    // The lambdas read openList, choose and settings at the moment of the click, so the owner can
    // set these callbacks after construction.
    openListButton_ = button(QStringLiteral("Open window list"), true, this, [this] { openList(); });
    allowButton_ = button({}, true, this, [this] { allowFullList(); });
    chooseButton_ = button(QStringLiteral("Choose with the system\u2026"), false, this, [this] { choose(); });
    checkButton_ = button({}, false, this, [this] { permission_.check(); });
    revealButton_ = button(QStringLiteral("Show this copy in Files"), false, this, [this] {
        reveal_.reveal(QUrl::fromLocalFile(program_), QUrl::fromLocalFile(QFileInfo(program_).absolutePath()));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 44, 24, 22);
    layout->setSpacing(12);
    layout->addWidget(title_);
    layout->addWidget(explanation_);
    layout->addWidget(path_);
    layout->addWidget(advice_);
    layout->addWidget(checkResult_);
    layout->addWidget(settingsWhere_);
    // Hidden widgets take no room in a box layout, so the list button and the pair of allow and
    // choose can share one row; redraw shows one or the other.
    layout->addLayout(row({openListButton_, allowButton_, chooseButton_}));
    layout->addLayout(row({checkButton_, revealButton_}));
    layout->addStretch(1);

    connect(&permission_, &capture::ScreenRecordingPermission::fullAccessChanged, this, &ScreenAccessView::redraw);
    connect(&permission_, &capture::ScreenRecordingPermission::previouslyHandledChanged, this,
            &ScreenAccessView::redraw);
    connect(&permission_, &capture::ScreenRecordingPermission::checkingChanged, this, &ScreenAccessView::redraw);
    connect(&permission_, &capture::ScreenRecordingPermission::checkMessageChanged, this, &ScreenAccessView::redraw);
    // A grant made in the desktop's settings shows as soon as the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            permission_.refresh();
    });
    // Must come after every widget and the layout exist, because redraw touches nearly all of
    // them.
    redraw();
}

// Asks the system at most once per click, and only while the permission does not count as handled
// before; from then on the same button leads to the settings.
void ScreenAccessView::allowFullList()
{
    if (permission_.previouslyHandled())
        return openSettings();
    // The model may be out of date, so it is refreshed before anything is requested; when refresh
    // returns true there is nothing left to ask for.
    if (permission_.refresh())
        return;
    // Looked at again because refresh may have changed it. If it has turned true, nothing is
    // requested now and the next click opens the settings.
    if (!permission_.previouslyHandled())
        permission_.request();
}

void ScreenAccessView::openSettings()
{
    // The hint appears only when nothing opened and there is a text to show. A later successful
    // opening hides it again.
    const platform::SettingsOpening opening = settings();
    settingsWhere_->setText(opening.where);
    settingsWhere_->setVisible(!opening.opened && !opening.where.isEmpty());
    layout()->activate();
}

void ScreenAccessView::redraw()
{
    const bool full = permission_.fullAccess();
    title_->setText(full ? QStringLiteral("Full window list is available")
                         : QStringLiteral("Screen access for this copy"));
    explanation_->setText(full ? QStringLiteral("Quillbox can show its searchable window list.")
                               : QStringLiteral("To show windows and displays in Quillbox, enable this copy in Screen "
                                                "& System Audio Recording. Then check this copy again."));
    advice_->setVisible(!full);
    // Only full access hides the hint here. Otherwise it stays as openSettings left it, so a
    // redraw during a check does not take it away from the user.
    if (full)
        settingsWhere_->hide();
    // No message is different from an empty one: without a message the line is hidden and gives up
    // its place in the layout.
    const auto& message = permission_.checkMessage();
    checkResult_->setText(message.value_or(QString()));
    checkResult_->setVisible(message.has_value());

    openListButton_->setVisible(full);
    allowButton_->setVisible(!full);
    chooseButton_->setVisible(!full);
    allowButton_->setText(permission_.previouslyHandled() ? QStringLiteral("System Settings\u2026")
                                                          : QStringLiteral("Allow full list\u2026"));
    checkButton_->setText(permission_.checking() ? QStringLiteral("Checking\u2026") : QStringLiteral("Check this copy"));
    // Disabled while a check runs, so a second one cannot be started from this window.
    checkButton_->setEnabled(!permission_.checking());
    restylePath();
    // Shown at once as it is now, not after the next pass of the event loop.
    if (layout())
        layout()->activate();
}

// Sets the palette on the child only, so the palette change it causes is not delivered to this
// view and does not lead back here through changeEvent.
void ScreenAccessView::restylePath()
{
    QPalette palette = path_->palette();
    palette.setColor(QPalette::Text, Palette::textPrimary().resolve(this));
    palette.setColor(QPalette::Base, Qt::transparent);
    path_->setPalette(palette);
    // The text has to be wrapped to the field's width before its height is read. The height is
    // rounded up, 27.2 to 28 for example, so that the last line is not cut off.
    path_->document()->setTextWidth(path_->width());
    path_->setFixedHeight(int(std::ceil(path_->document()->size().height())));
}

void ScreenAccessView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::windowBackground().resolve(this));
}

// Refreshes on the first show only. After that, changes arrive through the model's signals or when
// the application becomes active.
void ScreenAccessView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!std::exchange(shownOnce_, true))
        permission_.refresh();
}

// The path's palette holds a colour already resolved for the old appearance, so it must be set
// again when the palette or style changes.
void ScreenAccessView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restylePath();
}

} // namespace screenaccess
