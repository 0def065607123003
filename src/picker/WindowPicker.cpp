#include "picker/WindowPicker.h"

#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "look/GlassBackdrop.h"
#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "picker/PeekOverlay.h"
#include "picker/PickerKeyCap.h"
#include "picker/PickerMotion.h"
#include "picker/PickerViews.h"
#include "picker/SourceDelegate.h"
#include "picker/SourceList.h"
#include "platform/KeyboardLayout.h"
#include "platform/PanelWindows.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace picker {

namespace Palette = look::Palette;
using look::systemFont;

namespace {

void colour(QWidget* w, const look::DynamicColor& c, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette p = w->palette();
    p.setColor(role, c.resolve(w));
    w->setPalette(p);
}

QLabel* label(QWidget* parent, const QFont& font, const look::DynamicColor& c)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    colour(l, c);
    return l;
}

QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    colour(line, Palette::fill12(), QPalette::Window);
    return line;
}

// Centres `w` at its preferred height for the width on y.
void place(QWidget* w, qreal left, qreal centreY, qreal width)
{
    const int h = w->hasHeightForWidth() ? w->heightForWidth(std::max(int(width), 0)) : w->sizeHint().height();
    w->setGeometry(int(left), int(std::lround(centreY - h / 2.0)), std::max(int(width), 0), h);
}

} // namespace

WindowPicker::WindowPicker(capture::CaptureSession& session, Platform platform, QObject* parent)
    : QObject(parent), session_(session), platform_(platform)
{
    peek_ = std::make_unique<PeekOverlay>(platform_.clock);
    PickerBehavior::Hooks hooks;
    const QPointer<WindowPicker> self(this);
    hooks.peekOpen = [self] { return self && self->peek_->isOpen(); };
    hooks.hidePeek = [self](bool animated) {
        if (self)
            self->peek_->hide(animated);
    };
    hooks.showPeek = [self](const capture::CapturedFrame& frame) { return self && self->showPeek(frame); };
    hooks.markedText = [self] { return self && self->search_->hasMarkedText(); };
    hooks.searchText = [self] { return self ? self->search_->text() : QString(); };
    hooks.capturePanel = [self] {
        if (self)
            self->onCapturePanel();
    };
    behavior_ = std::make_unique<PickerBehavior>(session_, std::move(hooks));
    build();
    if (platform_.engine)
        peek_->takeStill = [self](QScreen* screen, std::function<void(QImage)> done) {
            if (self)
                self->takeStill(screen, std::move(done));
        };
    peek_->stage()->onClick = [self] {
        if (self)
            self->behavior_->closePeek();
    };
    fade_ = std::make_unique<Motion>(platform_.clock, this, [self] {
        if (self)
            self->panel_->setWindowOpacity(self->fade_->progress());
    });
}

WindowPicker::~WindowPicker() = default;

SearchPanel* WindowPicker::panel() const
{
    return panel_.get();
}

void WindowPicker::build()
{
    panel_ = std::make_unique<SearchPanel>();
    panel_->resize(640, 420);
    const QPointer<WindowPicker> self(this);
    panel_->onKey = [self](QKeyEvent* e) { return self && self->behavior_->keyDown(self->keyOf(e)); };
    panel_->onKeyUp = [self](QKeyEvent* e) {
        if (self)
            self->behavior_->keyUp(self->keyOf(e));
    };

    content_ = new QWidget;
    content_->installEventFilter(this);
    panel_->installEventFilter(this);
    auto* backdrop = look::makeGlassBackdrop(content_, Palette::noteBackground(), Palette::windowBackground(), false,
                                             18);
    look::pinToEdges(backdrop, panel_.get());

    glass_ = new QLabel(content_);
    QPixmap lens(30, 30);
    lens.setDevicePixelRatio(2);
    lens.fill(Qt::transparent);
    {
        QPainter p(&lens);
        look::drawTemplate(p, look::symbolPath(QStringLiteral("magnifyingglass")), QRectF(0, 0, 15, 15),
                           Palette::textSecondary().resolve(glass_));
    }
    glass_->setPixmap(lens);

    search_ = new PickerSearchField(content_);
    search_->setFont(systemFont(16, QFont::Medium));
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Type to filter windows…"));
    search_->setAccessibleName(QStringLiteral("Find a window to capture"));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        QPalette p = search_->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, Palette::textPrimary().resolve(search_));
        p.setColor(QPalette::PlaceholderText, Palette::textSecondary().resolve(search_));
        search_->setPalette(p);
    }
    search_->onEdit = [self] {
        if (self)
            self->behavior_->endBrowsing();
    };
    // Only the user's edits change the query; emptying the field at show does not.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        search_->clearMarkedText();
        behavior_->searchChanged(text);
    });
    panel_->routeKeysOf(search_);

    count_ = new look::LineLabel(QString(), systemFont(11), Palette::textSecondary(), Qt::ElideNone, content_);
    count_->setEqualDigits(true);
    headerLine_ = separator(content_);

    table_ = new SourceTable(content_);
    model_ = new SourceListModel(table_);
    table_->setModel(model_);
    table_->setItemDelegate(new SourceDelegate(table_));
    table_->setAccessibleName(QStringLiteral("Capture sources"));
    table_->viewport()->setAutoFillBackground(false);
    table_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    table_->onHover = [self](int row) {
        if (self)
            self->behavior_->chooseRow(self->model_->rows(), row, false, false);
    };
    table_->onClick = [self](int row) {
        if (self)
            self->behavior_->chooseRow(self->model_->rows(), row, true,
                                       QApplication::keyboardModifiers() & Qt::ControlModifier);
    };

    message_ = label(content_, systemFont(13), Palette::textSecondary());
    message_->hide();
    footerLine_ = separator(content_);

    keys_ = new QWidget(content_);
    keysLayout_ = new QHBoxLayout(keys_);
    keysLayout_->setContentsMargins(0, 0, 0, 0);
    keysLayout_->setSpacing(14);
    destination_ = label(content_, systemFont(11), Palette::textSecondary());
    destination_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    recovery_ = new QWidget(content_);
    auto* column = new QVBoxLayout(recovery_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    recoveryText_ = new look::TextBlock(QString(), systemFont(13), Palette::textPrimary(), 0, recovery_);
    recoveryText_->setMaximumLines(3);
    column->addWidget(recoveryText_);
    auto* buttons = new QHBoxLayout;
    accessButton_ = new QPushButton(QStringLiteral("Screen Access…"), recovery_);
    retryButton_ = new QPushButton(QStringLiteral("Try again"), recovery_);
    buttons->addWidget(accessButton_);
    buttons->addWidget(retryButton_);
    buttons->addStretch();
    column->addLayout(buttons);
    recovery_->hide();
    connect(accessButton_, &QPushButton::clicked, this, [this] { onScreenAccess(); });
    connect(retryButton_, &QPushButton::clicked, this,
            [this] { session_.refreshCatalogue(capture::CatalogueReason::retry); });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            didActivate();
        else
            didDeactivate();
    });
}

bool WindowPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize)
        layOut();
    if (watched == panel_.get() && event->type() == QEvent::WindowActivate)
        activeSinceShow_ = true;
    return QObject::eventFilter(watched, event);
}

void WindowPicker::layOut()
{
    const qreal w = content_->width();
    const qreal h = content_->height();
    glass_->setGeometry(20, 26 - 8, 15, 15);
    const int countWidth = count_->sizeHint().width();
    place(count_, w - 18 - countWidth, 26, countWidth);
    const qreal searchLeft = 20 + 15 + 10;
    place(search_, searchLeft, 26, w - 18 - countWidth - 12 - searchLeft);
    headerLine_->setGeometry(0, 52, int(w), 1);
    footerLine_->setGeometry(0, int(h - 36 - 1), int(w), 1);
    const QRect list(0, 52 + 1 + 6, int(w), int(h - 37 - 6 - 59));
    table_->setGeometry(list);
    place(recovery_, 20, list.center().y(), w - 16 - 20);
    message_->adjustSize();
    message_->move(list.center() - QPoint(message_->width() / 2, message_->height() / 2));
    const QSize keysSize = keys_->sizeHint();
    place(keys_, 16, h - 18, keysSize.width());
    // The destination line gives way in its middle, keeping the folder's last part in sight.
    const qreal destLeft = 16 + keysSize.width() + 12;
    const qreal room = std::max<qreal>(0, w - 16 - destLeft);
    const QString full = destination_->property("fullText").toString();
    const QFontMetrics metrics(destination_->font());
    destination_->setText(
        metrics.horizontalAdvance(full) <= room ? full : metrics.elidedText(full, Qt::ElideMiddle, int(room)));
    const qreal destWidth = std::min<qreal>(destination_->sizeHint().width(), room);
    place(destination_, w - 16 - destWidth, h - 18, destWidth);
}

PickerKey WindowPicker::keyOf(const QKeyEvent* event) const
{
    return {platform_.keyboardLayout.keyCodeForScanCode(event->nativeScanCode()), event->modifiers(),
            event->isAutoRepeat(), quint32(event->timestamp())};
}

QString WindowPicker::destinationText() const
{
    return picker::destinationText(session_.delivery().options().second);
}

void WindowPicker::show(std::optional<qint64> app, quint32 timestamp)
{
    if (panel_->isVisible())
        return;
    returnTo = app == platform_.ownProcessID ? std::nullopt : app;
    screen_.reset();
    const QPoint pointer = QCursor::pos();
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(pointer)) {
            screen_ = QRectF(s->availableGeometry());
            break;
        }
    if (!screen_ && QGuiApplication::primaryScreen())
        screen_ = QRectF(QGuiApplication::primaryScreen()->availableGeometry());
    table_->initialPointer = pointer;
    search_->clear();
    search_->clearMarkedText();
    model_->clear();
    footer_.reset();
    behavior_->reset();
    // The window manager forgets the level of a window that was hidden.
    levelSet_ = false;
    activeSinceShow_ = false;
    refresh();
    const bool motion = !look::reduceMotion();
    fade_->stop();
    panel_->setWindowOpacity(motion ? 0 : 1);
    panel_->show();
    updateLevel();
    focusSearch(timestamp);
    if (motion)
        fade_->start(fadeInDuration);
}

void WindowPicker::refresh()
{
    if (!session_.isOpen())
        return;
    updateLevel();
    const auto& error = session_.catalogueError();
    recovery_->setVisible(error.has_value());
    recoveryText_->setText(error.value_or(QString()));
    accessButton_->setVisible(session_.needsScreenAccess());
    table_->setVisible(!error);

    const std::vector<capture::CaptureSource> filtered = session_.filteredSources();
    fit(filtered);
    model_->setRows(buildRows(filtered), rowHeight_);
    syncSelection();

    count_->setText(countText(session_, filtered));
    const QString empty = emptyMessage(session_, filtered);
    message_->setText(empty);
    message_->setVisible(!empty.isEmpty());
    behavior_->followPreview();
    drawFooter();
    layOut();
}

void WindowPicker::fit(const std::vector<capture::CaptureSource>& filtered)
{
    if (!screen_)
        return;
    const PanelFit fit = fitPanel(*screen_, filtered);
    rowHeight_ = fit.rowHeight;
    const QRect frame = fit.frame.toRect();
    if (panel_->geometry() != frame)
        panel_->setGeometry(frame);
}

void WindowPicker::syncSelection()
{
    auto* selection = table_->selectionModel();
    const auto& selected = session_.selected();
    int found = -1;
    if (selected)
        for (size_t i = 0; i < model_->rows().size(); ++i)
            if (const auto* s = model_->rows()[i].source(); s && s->id == selected->id) {
                found = int(i);
                break;
            }
    if (found < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(found);
    if (!selection->isSelected(index)) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        table_->scrollTo(index);
    }
}

void WindowPicker::drawFooter()
{
    const PickerFooter state = footerState(session_);
    if (footer_ == state)
        return;
    footer_ = state;
    while (QLayoutItem* item = keysLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FooterHint& hint : footerHints(state)) {
        auto* item = new QWidget(keys_);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (const QString& glyph : hint.glyphs)
            row->addWidget(new PickerKeyCap(glyph, systemFont(11, QFont::Medium), item));
        row->addWidget(
            label(item, systemFont(11), hint.glyphs.isEmpty() ? Palette::textPrimary() : Palette::textSecondary()));
        static_cast<QLabel*>(row->itemAt(row->count() - 1)->widget())->setText(hint.label);
        keysLayout_->addWidget(item);
        // A layout shows the widgets it is given only later: measured now, a hidden hint has no width.
        item->show();
    }
    destination_->setProperty("fullText", state.kind == PickerFooter::Kind::failed ? QString() : destinationText());
}

void WindowPicker::updateLevel()
{
    const bool above = !(session_.needsScreenAccess() || (session_.loading() && session_.sources().empty()));
    if (levelSet_ && above == above_)
        return;
    above_ = above;
    levelSet_ = true;
    platform_.windows.setAbove(panel_.get(), above);
    // The window manager may restack the panel: the peek stays over it.
    if (peek_->window()->isVisible())
        peek_->window()->raise();
}

void WindowPicker::focusSearch(quint32 timestamp)
{
    panel_->raise();
    platform_.windows.activate(panel_.get(), timestamp, [self = QPointer<WindowPicker>(this)] {
        if (self && self->panel_->isVisible())
            self->didGetFocus();
    });
    panel_->activateWindow();
    search_->setFocus(Qt::ActiveWindowFocusReason);
    search_->setCaretColor(Palette::accentText().resolve(search_));
}

void WindowPicker::didGetFocus()
{
    activeSinceShow_ = true;
    // A panel shown again soon after it was hidden is still Qt's focus window (Qt waits a moment for
    // the focus to come back before it lets go, see dismiss), so Qt takes the window manager's focus
    // for no change and never makes the panel its active window again: it is made so here.
    if (QGuiApplication::focusWindow() == panel_->windowHandle() && QApplication::activeWindow() != panel_.get()) {
        QApplication::setActiveWindow(panel_.get());
        search_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void WindowPicker::dismiss()
{
    behavior_->reset();
    fade_->stop();
    const std::optional<qint64> app = std::exchange(returnTo, std::nullopt);
    const bool wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool visible = panel_->isVisible();
    // The native window stays, and with it the surface the panel paints into. Qt keeps a hidden
    // window as its focus window for a while, in case the focus comes back, and only then tells
    // that the program went inactive: a panel shown again meanwhile ignores that late news until
    // it has been active, as the window manager tells (didGetFocus).
    panel_->hide();
    if (visible && wasActive && app)
        platform_.windows.handBack(*app);
    model_->clear();
}

bool WindowPicker::showPeek(const capture::CapturedFrame& frame)
{
    QScreen* screen = panel_->screen() ? panel_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    peek_->show(screen, frame.image, frame.scale, peekCaption(frame, session_.delivery().options().first),
                selectedRowRect());
    return true;
}

QRectF WindowPicker::selectedRowRect() const
{
    const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return panel_->geometry();
    const QRect row = table_->visualRect(selected.first()).adjusted(6, 1, -6, -1);
    return QRectF(QRect(table_->viewport()->mapToGlobal(row.topLeft()), row.size()));
}

std::optional<quint32> WindowPicker::displayOf(QScreen* screen) const
{
    if (!screen || !platform_.displays)
        return std::nullopt;
    const qsizetype index = QGuiApplication::screens().indexOf(screen);
    const std::vector<platform::ScreenInfo> screens = platform_.displays->screens();
    if (index < 0 || size_t(index) >= screens.size())
        return std::nullopt;
    return screens[size_t(index)].displayID;
}

std::optional<WindowPicker::PanelArea> WindowPicker::panelArea() const
{
    QScreen* screen = panel_->screen();
    if (!panel_->isVisible() || panel_->windowOpacity() != 1.0 || peek_->isOpen() || peek_->window()->isVisible())
        return std::nullopt;
    const std::optional<quint32> display = displayOf(screen);
    if (!display)
        return std::nullopt;
    const QRect frame = panel_->geometry();
    const QPoint origin = screen->geometry().topLeft();
    return PanelArea{*display, QRectF(frame.translated(-origin))};
}

void WindowPicker::takeStill(QScreen* screen, std::function<void(QImage)> done)
{
    const std::optional<quint32> display = displayOf(screen);
    if (!display || !platform_.engine) {
        platform::postQueued(this, [done = std::move(done)] { done(QImage()); });
        return;
    }
    // The whole display with our own windows in it: the panel stays behind the peek.
    capture::CaptureSource source;
    source.title = QStringLiteral("Peek backdrop");
    platform_.engine->captureRegion(*display, QRectF(QPointF(0, 0), QSizeF(screen->geometry().size())), source, 0,
                                    platform::CancelToken(),
                                    [done = std::move(done)](capture::CaptureResult<capture::CapturedFrame> shot) {
                                        done(shot ? shot->image : QImage());
                                    });
}

void WindowPicker::didActivate()
{
    if (session_.isOpen() && panel_->isVisible()) {
        updateLevel();
        focusSearch();
    }
}

void WindowPicker::didDeactivate()
{
    if (!session_.isOpen() || !panel_->isVisible() || !activeSinceShow_)
        return;
    if ((session_.loading() && session_.sources().empty()) || session_.needsScreenAccess()) {
        if (above_)
            platform_.windows.setAbove(panel_.get(), false);
        above_ = false;
        return;
    }
    returnTo.reset();
    session_.close();
}

} // namespace picker
