/*
 * Lets one action's shortcut be shown and re-recorded in place. The HotKeys model owns the
 * recording state: a click only asks it to begin, and its changed signal leads to refresh(), which
 * derives the hint, dimming, button and frame from the model. A refused combination comes back
 * through the keycaps' onProblem and takes the hint's place. The button and the corner marks lie
 * outside the layouts, so an event filter moves them whenever the keycaps move or resize. Hiding
 * or destroying the row ends its recording.
 */
#include "settings/ShortcutRow.h"

#include "look/Motion.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "platform/Clock.h"
#include "settings/SettingsRows.h"
#include "settings/ShortcutKeys.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace settings {

namespace Palette = look::Palette;

namespace {

constexpr double frameArm = 10;
// The frame lies this far beyond the keycaps on every side.
constexpr double frameOutset = 7;

} // namespace

RecordingFrame::RecordingFrame(platform::Clock& clock, double arm, QWidget* parent)
    : QWidget(parent), clock_(clock), arm_(arm)
{
    // The frame is raised over the keycaps, so clicks have to pass through it to the widgets
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

// Defined here because the header only forward-declares platform::Timer, and destroying the
// unique_ptr needs the complete type.
RecordingFrame::~RecordingFrame() = default;

QRectF RecordingFrame::frameRect() const
{
    return QRectF(rect()).adjusted(overhang, overhang, -overhang, -overhang);
}

// Restarts the slide on each showing. Dropping frame_ first discards a step left over from an
// earlier showing, so two chains of steps cannot run at once.
void RecordingFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    frame_.reset();
    if (look::reduceMotion()) {
        progress_ = 1;
        update();
        return;
    }
    progress_ = 0;
    started_ = clock_.monotonic();
    step();
}

// Progress comes from the clock time since started_, not from a count of frames, so a late frame
// jumps ahead instead of lengthening the slide. Each step schedules the next one until t reaches
// 1.
void RecordingFrame::step()
{
    const double t = look::animationProgress(clock_, started_, closeTime);
    progress_ = look::easeOut().valueForProgress(t);
    update();
    if (t < 1)
        frame_ = clock_.after(look::frameInterval, this, [this] { step(); });
    else
        frame_.reset();
}

void RecordingFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(progress_);
    // The marks start outside and close in: at progress 0 they are 8 out, at 0.5 they are 4 out at
    // half opacity, at 1 they sit on frameRect(). The pen's half width of 1 is the rest of the
    // overhang of 9, so the outermost stroke still fits in the widget.
    const double out = closeDistance * (1 - progress_);
    const QRectF r = frameRect().adjusted(-out, -out, out, out);
    QPen pen(Palette::accentText().resolve(this), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath marks;
    const double a = arm_;
    // Each corner is one stroke of two arms: in along the horizontal edge, to the corner, then
    // along the vertical edge.
    marks.moveTo(r.left() + a, r.top());
    marks.lineTo(r.topLeft());
    marks.lineTo(r.left(), r.top() + a);
    marks.moveTo(r.right() - a, r.top());
    marks.lineTo(r.topRight());
    marks.lineTo(r.right(), r.top() + a);
    marks.moveTo(r.left() + a, r.bottom());
    marks.lineTo(r.bottomLeft());
    marks.lineTo(r.left(), r.bottom() - a);
    marks.moveTo(r.right() - a, r.bottom());
    marks.lineTo(r.bottomRight());
    marks.lineTo(r.right(), r.bottom() - a);
    p.drawPath(marks);
}

// The small pencil beside the keycaps; brighter while the pointer is over them, gone while recording.
class ShortcutRow::Pencil final : public QWidget {
public:
    explicit Pencil(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }

    bool bright = false;
    // Suppresses painting but leaves the widget in the layout, so the keycaps do not shift when
    // recording starts.
    bool clear = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (clear)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = (bright ? Palette::textPrimary() : Palette::textTertiary()).resolve(this);
        look::drawTemplate(p, look::symbolPath(QStringLiteral("pencil")), QRectF(0.5, 0.5, 11, 11), colour);
    }
};

// A clear button over the keycaps and the pencil; its whole rectangle takes clicks.
class ShortcutRow::RecordButton final : public QAbstractButton {
public:
    RecordButton(ShortcutRow& row, QWidget* parent) : QAbstractButton(parent), row_(row)
    {
        setToolTip(QStringLiteral("Click to record a new shortcut"));
        setCursor(Qt::PointingHandCursor);
        // Reachable with Tab, but a mouse click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Draws nothing, so the keycaps and the pencil beneath stay visible.
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        row_.setHovering(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        row_.setHovering(false);
    }

private:
    ShortcutRow& row_;
};

ShortcutRow::ShortcutRow(prefs::HotKeys& model, platform::Clock& clock, prefs::HotKeys::Action action,
                         const QString& name, const QString& detail, QWidget* parent)
    : QWidget(parent), model_(model), action_(action), name_(name), detail_(detail)
{
    // The window list's row is the main one: taller, with larger caps and its key accented.
    const bool main = action == prefs::HotKeys::Action::chooser;
    area_ = new QWidget;
    auto* line = new QHBoxLayout(area_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    keys_ = new ShortcutKeys(model_, action_, main ? KeyLook::mainRow() : KeyLook::row(), main, std::nullopt, area_);
    keys_->onProblem = [this](const QString& text) {
        problem_ = text;
        refresh();
    };
    line->addWidget(keys_, 0, Qt::AlignVCenter);
    pencil_ = new Pencil(area_);
    line->addWidget(pencil_, 0, Qt::AlignVCenter);
    // Not added to the layout: placeOverlays() stretches it over the whole area instead.
    button_ = new RecordButton(*this, area_);
    button_->setAccessibleDescription(QStringLiteral("Records a new shortcut for ") + name_);
    connect(button_, &QAbstractButton::clicked, this, &ShortcutRow::startRecording);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    row_ = new SettingsRow(name_, detail_, nullptr, main ? 68 : 56, area_, this);
    box->addWidget(row_);
    row_->setGraphicsEffect(new QGraphicsOpacityEffect(row_));

    frame_ = new RecordingFrame(clock, frameArm, this);
    frame_->hide();
    // Installed only once button_, keys_ and frame_ exist, because the filter calls
    // placeOverlays(), which uses all three.
    area_->installEventFilter(this);
    keys_->installEventFilter(this);

    connect(&model_, &prefs::HotKeys::changed, this, &ShortcutRow::refresh);
    refresh();
}

// Disconnects first, so that a change announced by endRecording() cannot call refresh() on a row
// being destroyed.
ShortcutRow::~ShortcutRow()
{
    disconnect(&model_, nullptr, this, nullptr);
    model_.endRecording(prefs::HotKeys::Recorder::settings(action_));
}

bool ShortcutRow::isRecordingHere() const
{
    return model_.recordingRow() == action_;
}

// Full opacity when nobody records or this row does; 0.4 when the recording belongs to anyone
// else.
double ShortcutRow::opacity() const
{
    return !model_.recording() || isRecordingHere() ? 1.0 : dimmedOpacity;
}

// The old problem is cleared before the model is told, so a refresh during beginRecording() shows
// the hint and not the last refusal. The highlight is dropped here because the button is hidden
// while recording.
void ShortcutRow::startRecording()
{
    problem_.clear();
    setHovering(false);
    model_.beginRecording(prefs::HotKeys::Recorder::settings(action_));
}

void ShortcutRow::setHovering(bool hovering)
{
    pencil_->bright = hovering;
    pencil_->update();
}

void ShortcutRow::refresh()
{
    const bool here = isRecordingHere();
    if (here) {
        row_->text()->setDetail(problem_.isEmpty() ? recordingHint : problem_);
        row_->text()->setDetailColor(problem_.isEmpty() ? &Palette::accentText() : &Palette::danger());
    } else {
        row_->text()->setDetail(detail_);
        row_->text()->setDetailColor(nullptr);
    }
    pencil_->clear = here;
    pencil_->update();
    button_->setVisible(!here);
    if (!here) {
        const auto shortcut = model_.shortcut(action_);
        button_->setAccessibleName(shortcut ? look::Shortcut::readableName(*shortcut, model_.layout())
                                            : QStringLiteral("Not set"));
    }
    static_cast<QGraphicsOpacityEffect*>(row_->graphicsEffect())->setOpacity(opacity());
    // At full opacity the effect is switched off, so the row paints directly rather than through
    // an offscreen pixmap.
    row_->graphicsEffect()->setEnabled(opacity() < 1);
    if (here != frame_->isVisible()) {
        // Placed before it is shown, so the slide starts around the keycaps' present position.
        placeOverlays();
        frame_->setVisible(here);
        if (here)
            frame_->raise();
    }
}

// The button is a child of area_ and uses its coordinates; the frame is a child of this row, so
// the keycaps are mapped to the row first. The reach is 7 + 9 = 16: keycaps of 100 x 30 at (300,
// 20) give a frame widget of 132 x 62 at (284, 4), whose frameRect() lies 7 outside them.
void ShortcutRow::placeOverlays()
{
    button_->setGeometry(area_->rect());
    button_->raise();
    const QRect keys(keys_->mapTo(this, QPoint(0, 0)), keys_->size());
    const int reach = int(std::ceil(frameOutset + RecordingFrame::overhang));
    frame_->setGeometry(keys.adjusted(-reach, -reach, reach, reach));
}

// Only observes: the event goes on to its target. Both widgets are watched, since a move of area_
// also shifts the keycaps within the row.
bool ShortcutRow::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == area_ || watched == keys_) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void ShortcutRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    model_.endRecording(prefs::HotKeys::Recorder::settings(action_));
}

} // namespace settings
