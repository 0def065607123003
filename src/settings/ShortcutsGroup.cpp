/*
 * Builds the list of shortcut rows from one table and keeps a single note under it in step with
 * the model. Each row handles its own recording; the group only listens to the same changed signal
 * and picks which of three prepared notes to show. The reset link goes to the model, and its
 * outcome is reported through the warn callback.
 */
#include "settings/ShortcutsGroup.h"

#include "settings/SettingsRows.h"
#include "settings/ShortcutRow.h"

#include <QVBoxLayout>

namespace settings {

namespace {

struct ShortcutRowText {
    prefs::HotKeys::Action action;
    const char* name;
    const char* detail;
};

// The order here is the order on screen. The table also decides which actions row() can find and
// which ones refresh() compares with their defaults; row() throws for an action that is not
// listed.
constexpr ShortcutRowText shortcutRows[] = {
    {prefs::HotKeys::Action::chooser, "Capture window", "Opens the window list from any app"},
    {prefs::HotKeys::Action::captureArea, "Capture area", "Drag a frame over any part of the screen"},
    {prefs::HotKeys::Action::repeatCapture, "Repeat last capture", "Same window again, without the list"},
    {prefs::HotKeys::Action::captureFront, "Capture front window", "As it looks right now, with open menus"},
};

} // namespace

ShortcutsGroup::ShortcutsGroup(prefs::HotKeys& model, platform::Clock& clock, std::function<void(const QString&)> warn,
                               QWidget* parent)
    : QWidget(parent), model_(model), warn_(std::move(warn))
{
    auto* column = paneColumn(this, 0);
    auto* group = new SettingsGroup(QStringLiteral("Shortcuts"), this);
    bool first = true;
    for (const ShortcutRowText& text : shortcutRows) {
        if (!first)
            group->addDivider();
        first = false;
        auto* row = new ShortcutRow(model_, clock, text.action, QString::fromUtf8(text.name),
                                    QString::fromUtf8(text.detail));
        group->addRow(row);
        rows_[text.action] = row;
    }
    column->addWidget(group);
    resetNote_ = new GroupNote(
        hintText, QStringLiteral("Reset to defaults"), [this] { resetShortcuts(); }, this);
    hintNote_ = new GroupNote(
        hintText, QString(), [] {}, this);
    recordingNote_ = new GroupNote(
        recordingText, QString(), [] {}, this);
    for (GroupNote* note : {resetNote_, hintNote_, recordingNote_})
        column->addWidget(note);

    // Connected after the notes are built, since refresh() uses all three.
    connect(&model_, &prefs::HotKeys::changed, this, &ShortcutsGroup::refresh);
    refresh();
}

ShortcutsGroup::~ShortcutsGroup()
{
    // The rows end their recording as they go, which announces a change this group no longer shows.
    disconnect(&model_, nullptr, this, nullptr);
}

// Asks isHidden() rather than isVisible(), so the answer also holds while the window itself is not
// on screen.
GroupNote* ShortcutsGroup::note() const
{
    for (GroupNote* note : {resetNote_, hintNote_, recordingNote_})
        if (!note->isHidden())
            return note;
    return hintNote_;
}

// A recording row wins over a changed shortcut, and that wins over the plain hint. When the setup
// guide records, recordingRow() is empty but recording() is true, so differs stays false and the
// hint is shown.
void ShortcutsGroup::refresh()
{
    const bool recording = model_.recordingRow().has_value();
    // While the setup guide records, the shortcuts are paused, not unregistered.
    bool differs = false;
    for (const ShortcutRowText& row : shortcutRows)
        differs = differs || (!model_.recording() && model_.differsFromDefault(row.action));
    GroupNote* const shown = recording ? recordingNote_ : differs ? resetNote_ : hintNote_;
    for (GroupNote* note : {resetNote_, hintNote_, recordingNote_})
        note->setVisible(note == shown);
}

// Calls warn_ on success too, with an empty text, so an earlier refusal does not linger. warn_
// must hold a callable, as an empty std::function throws.
void ShortcutsGroup::resetShortcuts()
{
    const auto reset = model_.resetToDefaults();
    warn_(reset ? QString() : prefs::HotKeys::description(reset.error()));
}

} // namespace settings
