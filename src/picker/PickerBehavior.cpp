/*
 * Turns keys, searches and chosen rows into calls on the capture session, and opens or closes the
 * peek through the owner's hooks. Space shows the frame at once when the preview is ready; while
 * it loads, only peekPending_ is set, and followPreview shows the frame once the session has it.
 * The press's time stays in peekHeldSince_ so that keyUp can tell a tap from a hold.
 */
#include "picker/PickerBehavior.h"

#include "capture/CaptureSession.h"

namespace picker {

namespace {

constexpr Qt::KeyboardModifiers heldModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
                                                | Qt::MetaModifier;

bool is(const PickerKey& key, quint32 code)
{
    return key.code == code;
}
bool isReturn(const PickerKey& key)
{
    return is(key, keys::returnKey) || is(key, keys::keypadEnter);
}
bool exactlyCtrl(const PickerKey& key)
{
    // The mask drops other flags such as the keypad's, so Ctrl with keypad Enter still counts,
    // while Ctrl+Shift does not.
    return (key.modifiers & heldModifiers) == Qt::ControlModifier;
}

} // namespace

PickerBehavior::PickerBehavior(capture::CaptureSession& session, Hooks hooks)
    : session_(session), hooks_(std::move(hooks))
{
}

// Forgetting the press time means that the release of a Space still held finds nothing to measure.
void PickerBehavior::dropPeek(bool animated)
{
    peekHeldSince_.reset();
    peekPending_ = false;
    hooks_.hidePeek(animated);
}

bool PickerBehavior::keyDown(const PickerKey& key)
{
    const bool escape = is(key, keys::escape);
    if (session_.catalogueError() && !escape)
        return false;
    // Escape undoes one layer per press: first the peek, even one still pending, then the session.
    // Both steps come before the busy check, so a busy session can still be closed.
    if (escape && (hooks_.peekOpen() || peekPending_)) {
        dropPeek(true);
        return true;
    }
    if (escape) {
        if (session_.isOpen())
            session_.close();
        return true;
    }
    if (session_.busy())
        return true;
    if (is(key, keys::s) && exactlyCtrl(key) && !hooks_.markedText()) {
        // An auto-repeat is consumed without acting, so holding the keys asks for one capture
        // only.
        if (!key.repeat)
            hooks_.capturePanel();
        return true;
    }
    if (isReturn(key) && exactlyCtrl(key)) {
        // Return belongs to the input method while it has uncommitted text.
        if (hooks_.markedText())
            return false;
        if (!key.repeat)
            session_.accept(true);
        return true;
    }
    if ((key.modifiers & heldModifiers) || hooks_.markedText())
        return false;
    if (is(key, keys::down) || is(key, keys::up)) {
        keyboard_.browsing = true;
        session_.moveSelection(is(key, keys::down) ? 1 : -1);
        return true;
    }
    if (isReturn(key)) {
        if (!key.repeat)
            session_.accept(false);
        return true;
    }
    if (is(key, keys::space))
        return space(key);
    return false;
}

bool PickerBehavior::space(const PickerKey& key)
{
    if (!session_.selected())
        return false;
    // With text in the field, Space is a character to type until an arrow key or a chosen row
    // starts browsing.
    if (!hooks_.searchText().isEmpty() && !keyboard_.browsing)
        return false;
    if (key.repeat)
        return true;
    if (hooks_.peekOpen() || peekPending_) {
        dropPeek(true);
        return true;
    }
    const auto& preview = session_.preview().state;
    if (const auto* ready = std::get_if<capture::CaptureSession::Preview::Frame>(&preview)) {
        peekHeldSince_ = key.time;
        if (hooks_.showPeek(ready->frame))
            peekPending_ = false;
    } else if (std::holds_alternative<capture::CaptureSession::Preview::Loading>(preview)) {
        peekHeldSince_ = key.time;
        peekPending_ = true;
    }
    return true;
}

void PickerBehavior::keyUp(const PickerKey& key)
{
    // X repeats a held key as release and press pairs: only the real release counts.
    if (!is(key, keys::space) || key.repeat || !peekHeldSince_)
        return;
    // A press at 4294967200 released at 104 gives 200, a tap, so the peek stays open. Exactly 350
    // is still a tap.
    const quint32 held = key.time - *peekHeldSince_; // modulo 2^32, as the server's time wraps
    peekHeldSince_.reset();
    if (held > holdThresholdMs) {
        peekPending_ = false;
        hooks_.hidePeek(true);
    }
}

void PickerBehavior::closePeek()
{
    dropPeek(true);
}

void PickerBehavior::searchChanged(const QString& text)
{
    // Browsing ends with each edit, so a Space typed next goes into the text.
    keyboard_.browsing = false;
    dropPeek(true);
    session_.setQuery(text);
}

void PickerBehavior::chooseRow(const std::vector<PickerEntry>& rows, int index, bool click, bool command)
{
    if (session_.busy() || index < 0 || size_t(index) >= rows.size())
        return;
    const capture::CaptureSource* source = rows[size_t(index)].source();
    // A heading has no source and cannot be chosen.
    if (!source)
        return;
    keyboard_.browsing = true;
    session_.select(*source);
    if (click)
        session_.accept(command);
}

void PickerBehavior::reset()
{
    keyboard_.browsing = false;
    dropPeek(false);
}

void PickerBehavior::followPreview()
{
    if (session_.catalogueError()) {
        dropPeek(false);
        return;
    }
    // Loading matches neither branch: an open peek is left as it is and a pending one goes on
    // waiting.
    const auto& preview = session_.preview().state;
    if (std::holds_alternative<capture::CaptureSession::Preview::Failed>(preview)
        || std::holds_alternative<capture::CaptureSession::Preview::Empty>(preview)) {
        dropPeek(true);
    } else if (const auto* ready = std::get_if<capture::CaptureSession::Preview::Frame>(&preview)) {
        // When showPeek returns false the pending flag stays as it was, so a later change can try
        // again.
        if ((hooks_.peekOpen() || peekPending_) && hooks_.showPeek(ready->frame))
            peekPending_ = false;
    }
}

} // namespace picker
