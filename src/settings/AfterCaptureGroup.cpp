/*
 * Builds the settings rows for what follows a capture and keeps them in step with the preferences.
 * Clicks write to `prefs_` or `pasteAccess_`, whose change signals run `refresh`, the one place
 * that sets the controls' state. While pasting is switched on, access is lacking and the group is
 * visible, a repeated timer asks for access again. `refresh` and the show and hide events start or
 * stop that timer.
 */
#include "settings/AfterCaptureGroup.h"

#include "look/Palette.h"
#include "look/QuietSwitch.h"
#include "platform/Clock.h"
#include "prefs/PasteAccess.h"
#include "settings/NotePositionGlyph.h"
#include "settings/PasteInfo.h"
#include "settings/SettingsPalette.h"
#include "settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace settings {

AfterCaptureGroup::AfterCaptureGroup(prefs::Preferences& prefs, prefs::PasteAccess& pasteAccess, platform::Clock& clock,
                                     platform::PointerWatch& clicks, QWidget* parent)
    : QWidget(parent), prefs_(prefs), pasteAccess_(pasteAccess), clock_(clock)
{
    auto* group = new SettingsGroup(QStringLiteral("After a capture"), this);
    paneColumn(this, 0)->addWidget(group);
    group->addRow(makePasteRow(clicks));
    group->addDivider();

    confirmationSwitch_ = makePaneSwitch(QStringLiteral("Show a confirmation"), clock_);
    // `clicked` reports a press, not a state set by `setChecked`, which suits a switch that
    // `refresh` also sets.
    connect(confirmationSwitch_, &QAbstractButton::clicked, this, [this](bool on) { prefs_.setConfirmation(on); });
    group->addRow(new SettingsRow(QStringLiteral("Show a confirmation"),
                                  QStringLiteral("A small note with the picture after each capture"), nullptr,
                                  paneRowHeight, confirmationSwitch_));
    group->addDivider();
    group->addRow(new SettingsRow(QStringLiteral("Position on screen"),
                                  QStringLiteral("Along the top, for every Quillbox note"), nullptr, paneRowHeight,
                                  makePositionTrack()));

    using prefs::Preferences;
    for (auto changed : {&Preferences::confirmationChanged, &Preferences::pasteIntoOriginChanged})
        connect(&prefs_, changed, this, &AfterCaptureGroup::refresh);
    connect(&prefs_, &Preferences::notePositionChanged, this, &AfterCaptureGroup::refresh);
    connect(&pasteAccess_, &prefs::PasteAccess::allowedChanged, this, &AfterCaptureGroup::refresh);
    // Needs the texts, switches and position buttons made above. The group is not visible yet, so
    // no access watch starts here; `showEvent` starts it.
    refresh();
}

AfterCaptureGroup::~AfterCaptureGroup() = default;

QWidget* AfterCaptureGroup::makePasteRow(platform::PointerWatch& clicks)
{
    auto* paste = new QWidget;
    auto* line = settingsRowLine(paste, paneRowHeight);
    const QString pasteTitle = QStringLiteral("Paste into the app you came from");
    // The detail is left empty for `refresh` to fill. The info button asks for the access of the
    // moment, not the stored answer.
    pasteText_ = new RowText(pasteTitle, QString(), nullptr, nullptr,
                             new PasteInfoButton(clock_, clicks, [this] { return pasteAccess_.allowedNow(); }), paste);
    line->addWidget(pasteText_, 1, Qt::AlignVCenter);
    pasteSwitch_ = makePaneSwitch(pasteTitle, clock_);
    pasteSwitch_->setParent(paste);
    connect(pasteSwitch_, &QAbstractButton::clicked, this, [this](bool on) { setPasteIntoOrigin(on); });
    line->addWidget(pasteSwitch_, 0, Qt::AlignVCenter);
    return paste;
}

QWidget* AfterCaptureGroup::makePositionTrack()
{
    auto* track = new RoundedFill(9, look::Palette::fill09());
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    for (prefs::NotePosition position : prefs::allNotePositions) {
        auto* button = new NotePositionButton(position, track);
        connect(button, &QAbstractButton::clicked, this, [this, position] { prefs_.setNotePosition(position); });
        segments->addWidget(button, 0, Qt::AlignVCenter);
        // Kept so that `refresh` can mark the chosen position and unmark the others.
        positions_[position] = button;
    }
    track->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return track;
}

// Uses the stored answer; `allowedNow` is asked only when the switch is turned on, by the watch
// and by the info button.
bool AfterCaptureGroup::waitingForAccess() const
{
    return prefs_.pasteIntoOrigin() && !pasteAccess_.allowed();
}

bool AfterCaptureGroup::isWatchingAccess() const
{
    return accessWatch_ && accessWatch_->isActive();
}

void AfterCaptureGroup::refresh()
{
    const bool waiting = waitingForAccess();
    if (!prefs_.pasteIntoOrigin())
        pasteText_->setDetail(QStringLiteral("Off. The capture waits on the clipboard for Ctrl+V."));
    else if (pasteAccess_.allowed())
        pasteText_->setDetail(QStringLiteral("On. Pastes with Ctrl+V, except in terminals."));
    else
        pasteText_->setDetail(waitingText);
    pasteText_->setDetailColor(waiting ? &SettingsPalette::caution() : nullptr);
    pasteSwitch_->setOn(prefs_.pasteIntoOrigin());
    confirmationSwitch_->setOn(prefs_.confirmation());
    for (auto& [position, button] : positions_)
        button->setSelected(position == prefs_.notePosition());

    // Acts only when the wait begins or ends. Otherwise each unrelated change, such as a new note
    // position, would start the running interval over.
    if (waiting != watchedWaiting_) {
        watchedWaiting_ = waiting;
        restartAccessWatch();
    }
}

void AfterCaptureGroup::setPasteIntoOrigin(bool on)
{
    prefs_.setPasteIntoOrigin(on);
    if (!on)
        return;
    // Posting keys needs no grant on X11: the answer is whether the server can take synthetic keys.
    const bool allowed = pasteAccess_.allowedNow();
    // Stores only a real change, so an unchanged answer causes no needless update.
    if (allowed != pasteAccess_.allowed())
        pasteAccess_.setAllowed(allowed);
}

// Drops the old timer first, so at most one is held, and sets a new one only if there is still
// something to wait for and someone to see it.
void AfterCaptureGroup::restartAccessWatch()
{
    accessWatch_.reset();
    if (waitingForAccess() && isVisible())
        accessWatch_ = clock_.after(std::chrono::duration_cast<platform::Clock::Duration>(accessWatchInterval),
                                    platform::Clock::Kind::boot, this, [this] { watchAccess(); });
}

void AfterCaptureGroup::watchAccess()
{
    // Clearing the spent timer lets the last test tell whether `refresh` has set a new one. If
    // access is still lacking, nothing is stored and that test leads to the next wait. If it has
    // come, `waitingForAccess` is false and no timer is set.
    accessWatch_.reset();
    const bool allowed = pasteAccess_.allowedNow();
    // Storing a change runs refresh, which starts the watch again only when the wait changed.
    if (allowed != pasteAccess_.allowed())
        pasteAccess_.setAllowed(allowed);
    if (!accessWatch_)
        restartAccessWatch();
}

void AfterCaptureGroup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Called directly because `watchedWaiting_` keeps its value while the group is hidden, so
    // `refresh` would see no change and leave the watch off.
    restartAccessWatch();
}

void AfterCaptureGroup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden group does not go on asking.
    accessWatch_.reset();
}

} // namespace settings
