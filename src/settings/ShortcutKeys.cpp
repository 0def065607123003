/*
 * Shows one action's shortcut as keycaps and records a new one. The model's changed signal leads
 * to refresh, which compares the recording state with the last one seen and, on a change, resets
 * the held keys and takes or gives up the focus. While recording, event() sends key events to
 * handleModifiers or handleKey, which update held_ and stray_ or bind through the model. Size hint
 * and painting both come from layout(), so a change to what is shown needs updateGeometry as well
 * as update.
 */
#include "settings/ShortcutKeys.h"

#include "look/Palette.h"
#include "look/TextBlock.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace settings {

using look::KeyFace;
using look::Shortcut;

namespace {

// Shift is left out on purpose of the test in handleKey: Shift with a letter counts as a key
// without a modifier.
constexpr quint32 commandBits = Shortcut::ctrlBit | Shortcut::altBit | Shortcut::superBit;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

// The first text that fits `room` with the placeholder's padding; the empty text when none does.
QString fitting(const QString& full, const QString& brief, double room, const KeyLook::Metrics& metrics)
{
    // The 12 is the padding for both sides together: a text 40 wide needs room for 52.
    const QFontMetricsF m(look::systemFont(metrics.word));
    for (const QString& text : {full, brief})
        if (m.horizontalAdvance(text) + 12 <= room)
            return text;
    return {};
}

} // namespace

ShortcutKeys::ShortcutKeys(prefs::HotKeys& model, prefs::HotKeys::Action action, const KeyLook& look, bool accent,
                           std::optional<double> width, QWidget* parent)
    : QWidget(parent), model_(model), action_(action), look_(look), accent_(accent), width_(width)
{
    heldModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&model_, &prefs::HotKeys::changed, this, &ShortcutKeys::refresh);
    // Going to another program ends the recording, so the shortcuts work there again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isRecording()) {
            endRecording();
            setProblem(QString());
        }
    });
    // Comes last because refresh calls heldModifiers if the action is already being recorded.
    refresh();
}

// Refreshes at once, as the editor may already be recording. Later changes in its state show here
// when the model emits changed.
void ShortcutKeys::setEditor(Editor editor)
{
    editor_ = std::move(editor);
    refresh();
}

bool ShortcutKeys::isRecording() const
{
    return editor_ ? editor_->isRecording() : model_.recordingRow() == action_;
}

void ShortcutKeys::endRecording()
{
    if (editor_)
        editor_->endRecording();
    else
        model_.endRecording(prefs::HotKeys::Recorder::settings(action_));
}

void ShortcutKeys::refresh()
{
    const bool recording = isRecording();
    // Only a change of state resets the keys, so a changed signal in the middle of a recording
    // keeps the modifiers on show.
    if (recording != wasRecording_) {
        wasRecording_ = recording;
        held_.clear();
        stray_.reset();
        setFocusPolicy(recording ? Qt::StrongFocus : Qt::NoFocus);
        if (recording) {
            setFocus(Qt::OtherFocusReason);
            // Modifiers already down when recording starts sent no event here, so they are read
            // once now.
            handleModifiers(heldModifiers());
        } else if (hasFocus()) {
            clearFocus();
        }
    }
    if (recording) {
        setAccessibleName(recorderLabel);
    } else if (const auto shortcut = model_.shortcut(action_)) {
        setAccessibleName(Shortcut::readableName(*shortcut, model_.layout()));
    } else {
        setAccessibleName(QStringLiteral("Not set"));
    }
    updateGeometry();
    update();
}

void ShortcutKeys::handleKey(quint32 code, Qt::KeyboardModifiers modifiers)
{
    // Escape is tested before the modifiers, so Ctrl+Escape cancels too and cannot be bound.
    if (code == platform::keys::escape) {
        endRecording();
        setProblem(QString());
        return;
    }
    const quint32 flags = Shortcut::carbonModifiers(modifiers);
    if (flags & commandBits) {
        // When the model refuses the combination, its reason is shown and recording goes on, so
        // the user can try another at once.
        if (const auto bound = model_.setShortcut(Shortcut{code, flags}, action_); !bound) {
            setProblem(prefs::HotKeys::description(bound.error()));
            return;
        }
        endRecording();
        setProblem(QString());
        return;
    }
    // The key stays on show beside a modifier placeholder until a modifier is held.
    stray_ = KeyFace::forKeyCode(code, model_.layout());
    setProblem(strayProblem);
    updateGeometry();
    update();
}

void ShortcutKeys::handleModifiers(Qt::KeyboardModifiers modifiers)
{
    held_ = KeyFace::modifierFaces(modifiers);
    // Letting go of the last modifier gives an empty set, which leaves a stray key and the problem
    // text in place; only holding a modifier clears them.
    if (!held_.empty()) {
        stray_.reset();
        setProblem(QString());
    }
    updateGeometry();
    update();
}

ShortcutKeys::Layout ShortcutKeys::layout() const
{
    // The helpers below read out.metrics when called, so each branch sets the metrics before
    // placing its first item. The gap goes before every item but the first, which leaves x at the
    // total width.
    Layout out;
    double x = 0;
    const auto place = [&](Item item, double width) {
        if (!out.items.empty())
            x += out.metrics.gap;
        item.rect = QRectF(x, 0, width, out.metrics.height);
        x += width;
        out.items.push_back(std::move(item));
    };
    const auto cap = [&](const KeyFace& face, bool accent) {
        Item item{Item::Kind::cap, KeyView{face, accent, &look_, out.metrics}, {}, nullptr, {}};
        const double width = item.cap.size().width();
        place(std::move(item), width);
    };
    const auto plus = [&] { place(Item{Item::Kind::plus, {}, {}, nullptr, {}}, out.metrics.plus); };
    const auto placeholder = [&](const QString& text, const DynamicColor& colour, double width) {
        place(Item{Item::Kind::placeholder, {}, text, &colour, {}}, width);
    };

    if (isRecording()) {
        const std::vector<KeyFace> shown = stray_ ? std::vector<KeyFace>{*stray_} : held_;
        // The extra one counts the placeholder.
        out.metrics = look_.metricsFor(int(shown.size()) + 1);
        const KeyLook::Metrics& m = out.metrics;
        // Without a width each placeholder takes its natural size; with one, the placeholder
        // stretches to fill the frame and shows the longest text that fits it.
        double others = 0;
        // Each face costs its cap, a plus sign and the gap on either side of it. With a cap of 30,
        // a plus of 10 and gaps of 4 that is 48; two such faces in a frame of 200 leave 104 for
        // the placeholder.
        for (const KeyFace& face : shown)
            others += (face.symbol ? m.modifier : m.key) + m.plus + 2 * m.gap;
        // The frame grows past the given width if needed, so the placeholder is never narrower
        // than a key.
        const double frame = width_ ? std::max(*width_, m.key + others) : 0;
        const auto room = [&](const QString& full) {
            return width_ ? std::max(m.key, frame - others) : dashedCapWidth(full, m);
        };
        if (stray_) {
            const QString full = width_ ? QStringLiteral("Ctrl, Alt or Super") : QStringLiteral("modifier");
            const double width = room(full);
            placeholder(fitting(full, QStringLiteral("modifier"), width, m), *look_.alarm, width);
            plus();
        }
        // Held modifiers come before the placeholder for the key; a stray key comes after the
        // placeholder for the modifier.
        for (const KeyFace& face : shown) {
            cap(face, false);
            if (!stray_)
                plus();
        }
        if (!stray_) {
            const QString full = held_.empty() ? QStringLiteral("Press the keys now") : QStringLiteral("then a key");
            const double width = room(full);
            placeholder(fitting(full, QStringLiteral("key"), width, m), *look_.sub, width);
        }
        out.size = QSizeF(std::max(x, frame), m.height);
        // Without a given width the frame is 0, so nothing is shifted.
        if (frame > x)
            for (Item& item : out.items)
                item.rect.translate((frame - x) / 2, 0);
        return out;
    }
    if (const auto shortcut = model_.shortcut(action_)) {
        const std::vector<KeyFace> faces = KeyFace::faces(*shortcut, model_.layout());
        out.metrics = look_.metricsFor(int(faces.size()));
        for (size_t i = 0; i < faces.size(); ++i) {
            if (i > 0)
                plus();
            // The accent goes to the last face alone: with three faces, the one at index 2.
            cap(faces[i], accent_ && i + 1 == faces.size());
        }
        out.size = QSizeF(x, out.metrics.height);
        return out;
    }
    out.metrics = look_.regular;
    const QString text = QStringLiteral("Not set");
    const double width = width_ ? *width_ : dashedCapWidth(text, out.metrics);
    // There is no shorter wording here, so a width too small for the text gives an empty dashed
    // cap.
    placeholder(fitting(text, QString(), width, out.metrics), *look_.sub, width);
    out.size = QSizeF(x, out.metrics.height);
    return out;
}

QSize ShortcutKeys::sizeHint() const
{
    const QSizeF size = layout().size;
    // Rounded up, as rounding 100.2 to 100 would cut into the last cap.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

// Keys are taken here and not in keyPressEvent because QWidget::event handles Tab before that is
// called.
bool ShortcutKeys::event(QEvent* event)
{
    if (!isRecording())
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that the key arrives here as a press instead of running a shortcut.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key())) {
            handleModifiers(heldModifiers());
        } else if (const auto* layout = model_.layout()) {
            // The scan code names the physical key, whereas key() can change with the modifiers:
            // Shift+1 may arrive as an exclamation mark. A key the layout has no code for is
            // swallowed without effect.
            if (const auto code = layout->keyCodeForScanCode(key->nativeScanCode()))
                handleKey(*code, key->modifiers());
        }
        // Nothing passes on: no focus move on Tab, no default button on Return.
        return true;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // An auto-repeat release comes while the key is still down, so it changes nothing.
        if (isModifierKey(key->key()) && !key->isAutoRepeat())
            handleModifiers(heldModifiers());
        return true;
    }
    default: return QWidget::event(event);
    }
}

bool ShortcutKeys::focusNextPrevChild(bool next)
{
    return isRecording() ? false : QWidget::focusNextPrevChild(next);
}

void ShortcutKeys::paintEvent(QPaintEvent*)
{
    const Layout shown = layout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the content when the widget is larger than its layout.
    const QPointF origin((width() - shown.size.width()) / 2, (height() - shown.size.height()) / 2);
    for (const Item& item : shown.items) {
        const QRectF rect = item.rect.translated(origin);
        switch (item.kind) {
        case Item::Kind::cap: item.cap.paint(p, rect, this); break;
        case Item::Kind::plus: paintPlusSign(p, rect, look_, shown.metrics, this); break;
        case Item::Kind::placeholder: paintDashedCap(p, rect, item.text, *item.colour, shown.metrics, this); break;
        }
    }
}

} // namespace settings
