#include "picker/WindowPicker.h"

#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "look/LineLabel.h"
#include "look/Palette.h"
#include "picker/PeekOverlay.h"
#include "picker/PickerMotion.h"
#include "picker/PickerViews.h"
#include "picker/SourceList.h"
#include "platform/KeyboardLayout.h"
#include "platform/PanelWindows.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace picker {

namespace Palette = look::Palette;

WindowPicker::WindowPicker(capture::CaptureSession& session, Platform platform, QObject* parent)
    : QObject(parent), session_(session), platform_(platform)
{
    peek_ = std::make_unique<PeekOverlay>(platform_.clock);
    // The hooks and handlers below live in this object's own members and go with it.
    PickerBehavior::Hooks hooks;
    hooks.peekOpen = [this] { return peek_->isOpen(); };
    hooks.hidePeek = [this](bool animated) { peek_->hide(animated); };
    hooks.showPeek = [this](const capture::CapturedFrame& frame) { return showPeek(frame); };
    hooks.markedText = [this] { return widgets().search()->hasMarkedText(); };
    hooks.searchText = [this] { return widgets().search()->text(); };
    hooks.capturePanel = [this] { onCapturePanel(); };
    behavior_ = std::make_unique<PickerBehavior>(session_, std::move(hooks));
    if (platform_.engine)
        peek_->takeStill = [this](QScreen* screen, std::function<void(QImage)> done) {
            takeStill(screen, std::move(done));
        };
    peek_->stage()->onClick = [this] { behavior_->closePeek(); };
    fade_ = std::make_unique<Motion>(platform_.clock, this,
                                     [this] { widgets().panel()->setWindowOpacity(fade_->progress()); });
    // A hidden panel keeps its native window and the surface it paints into, so that it opens again
    // at once; after a rest both go, and the next opening makes them again.
    if (platform_.spareMemory)
        surface_ = platform_.spareMemory->keeper([this] {
            if (widgets_)
                widgets_->panel()->releaseSurface();
        });
}

WindowPicker::~WindowPicker() = default;

PickerWidgets& WindowPicker::widgets()
{
    if (!widgets_) {
        widgets_ = std::make_unique<PickerWidgets>();
        connectWidgets();
    }
    return *widgets_;
}

bool WindowPicker::panelVisible() const
{
    return widgets_ && widgets_->panel()->isVisible();
}

void WindowPicker::connectWidgets()
{
    SearchPanel* panel = widgets_->panel();
    PickerSearchField* search = widgets_->search();
    SourceTable* table = widgets_->table();
    widgets_->content()->installEventFilter(this);
    panel->installEventFilter(this);

    panel->onKey = [this](QKeyEvent* e) { return behavior_->keyDown(keyOf(e)); };
    panel->onKeyUp = [this](QKeyEvent* e) { behavior_->keyUp(keyOf(e)); };
    search->onEdit = [this] { behavior_->endBrowsing(); };
    // Only the user's edits change the query; emptying the field at show does not.
    connect(search, &QLineEdit::textEdited, this, [this, search](const QString& text) {
        search->clearMarkedText();
        behavior_->searchChanged(text);
    });
    table->onHover = [this](int row) { behavior_->chooseRow(widgets_->model().rows(), row, false, false); };
    table->onClick = [this](int row) {
        behavior_->chooseRow(widgets_->model().rows(), row, true,
                             QApplication::keyboardModifiers() & Qt::ControlModifier);
    };
    connect(widgets_->accessButton(), &QPushButton::clicked, this, [this] { onScreenAccess(); });
    connect(widgets_->retryButton(), &QPushButton::clicked, this,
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
    if (watched == widgets_->content() && event->type() == QEvent::Resize)
        widgets_->layOut();
    if (watched == widgets_->panel() && event->type() == QEvent::WindowActivate)
        activeSinceShow_ = true;
    return QObject::eventFilter(watched, event);
}

PickerKey WindowPicker::keyOf(const QKeyEvent* event) const
{
    const auto& layout = platform_.keyboardLayout;
    return {layout.keyCodeForScanCode(event->nativeScanCode()), event->modifiers(),
            // A press reaches us as a shortcut override first; a release may share its time with the
            // key's last repeated press and is still a release.
            event->type() != QEvent::KeyRelease
                ? layout.isRepeat(event->nativeScanCode(), event->timestamp(), event->isAutoRepeat())
                : event->isAutoRepeat(),
            quint32(event->timestamp())};
}

QString WindowPicker::destinationText() const
{
    return picker::destinationText(session_.delivery().options().second);
}

void WindowPicker::show(std::optional<qint64> app, quint32 timestamp)
{
    if (panelVisible())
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
    widgets().table()->initialPointer = pointer;
    widgets().search()->clear();
    widgets().search()->clearMarkedText();
    widgets().model().clear();
    widgets().forgetFooter();
    behavior_->reset();
    // The window manager forgets the level of a window that was hidden.
    levelSet_ = false;
    activeSinceShow_ = false;
    refresh();
    const bool motion = !look::reduceMotion();
    fade_->stop();
    widgets().panel()->setWindowOpacity(motion ? 0 : 1);
    widgets().panel()->show();
    if (surface_)
        surface_->used();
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
    widgets().showRecovery(session_.catalogueError(), session_.needsScreenAccess());

    const std::vector<capture::CaptureSource> filtered = session_.filteredSources();
    if (const PickerFooter footer = footerState(session_); widgets().footer() != footer)
        widgets().drawFooter(footer, footer.kind == PickerFooter::Kind::failed ? QString() : destinationText());
    fit(filtered);
    widgets().model().setRows(buildRows(filtered), rowHeight_);
    const auto& selected = session_.selected();
    widgets().selectRow(selected ? std::optional(selected->id) : std::nullopt);

    widgets().count()->setText(countText(session_, filtered));
    const QString empty = emptyMessage(session_, filtered);
    widgets().message()->setText(empty);
    widgets().message()->setVisible(!empty.isEmpty());
    behavior_->followPreview();
    widgets().layOut();
}

void WindowPicker::fit(const std::vector<capture::CaptureSource>& filtered)
{
    if (!screen_)
        return;
    const PanelFit fit = fitPanel(*screen_, filtered, searchRowHeight, widgets().footerWidth());
    rowHeight_ = fit.rowHeight;
    const QRect frame = fit.frame.toRect();
    if (widgets().panel()->geometry() != frame)
        widgets().panel()->setGeometry(frame);
}

void WindowPicker::updateLevel()
{
    const bool above = !(session_.needsScreenAccess() || (session_.loading() && session_.sources().empty()));
    if (levelSet_ && above == above_)
        return;
    above_ = above;
    levelSet_ = true;
    platform_.windows.setAbove(widgets().panel(), above);
    // The window manager may restack the panel: the peek stays over it.
    if (peek_->window()->isVisible())
        peek_->window()->raise();
}

void WindowPicker::focusSearch(quint32 timestamp)
{
    widgets().panel()->raise();
    // The window system may answer after the picker has gone.
    platform_.windows.activate(widgets().panel(), timestamp, [self = QPointer<WindowPicker>(this)] {
        if (self && self->panelVisible())
            self->didGetFocus();
    });
    widgets().panel()->activateWindow();
    widgets().search()->setFocus(Qt::ActiveWindowFocusReason);
    widgets().search()->setCaretColor(Palette::accentText().resolve(widgets().search()));
}

void WindowPicker::didGetFocus()
{
    activeSinceShow_ = true;
    // A panel shown again soon after it was hidden is still Qt's focus window (Qt waits a moment for
    // the focus to come back before it lets go, see dismiss), so Qt takes the window manager's focus
    // for no change and never makes the panel its active window again: it is made so here.
    if (QGuiApplication::focusWindow() == widgets().panel()->windowHandle()
        && QApplication::activeWindow() != widgets().panel()) {
        QApplication::setActiveWindow(widgets().panel());
        widgets().search()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void WindowPicker::dismiss()
{
    behavior_->reset();
    fade_->stop();
    const std::optional<qint64> app = std::exchange(returnTo, std::nullopt);
    const bool wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool visible = panelVisible();
    // The native window stays, and with it the surface the panel paints into. Qt keeps a hidden
    // window as its focus window for a while, in case the focus comes back, and only then tells
    // that the program went inactive: a panel shown again meanwhile ignores that late news until
    // it has been active, as the window manager tells (didGetFocus).
    if (widgets_)
        widgets_->panel()->hide();
    if (surface_)
        surface_->used();
    if (visible && wasActive && app)
        platform_.windows.handBack(*app);
    if (widgets_)
        widgets_->model().clear();
}

bool WindowPicker::showPeek(const capture::CapturedFrame& frame)
{
    QScreen* screen = widgets().panel()->screen() ? widgets().panel()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    peek_->show(screen, frame.image, frame.scale, peekCaption(frame, session_.delivery().options().first),
                widgets().selectedRowRect());
    return true;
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
    if (!panelVisible() || widgets_->panel()->windowOpacity() != 1.0 || peek_->isOpen() || peek_->window()->isVisible())
        return std::nullopt;
    QScreen* screen = widgets_->panel()->screen();
    const std::optional<quint32> display = displayOf(screen);
    if (!display)
        return std::nullopt;
    const QRect frame = widgets_->panel()->geometry();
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
    if (session_.isOpen() && panelVisible()) {
        updateLevel();
        focusSearch();
    }
}

void WindowPicker::didDeactivate()
{
    if (!session_.isOpen() || !panelVisible() || !activeSinceShow_)
        return;
    if ((session_.loading() && session_.sources().empty()) || session_.needsScreenAccess()) {
        if (above_)
            platform_.windows.setAbove(widgets().panel(), false);
        above_ = false;
        return;
    }
    returnTo.reset();
    session_.close();
}

} // namespace picker
