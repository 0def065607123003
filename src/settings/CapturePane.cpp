#include "settings/CapturePane.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/Palette.h"
#include "look/QuietSwitch.h"
#include "look/Symbol.h"
#include "platform/Clock.h"
#include "settings/ButtonFaces.h"
#include "settings/NotePositionGlyph.h"
#include "settings/PasteInfo.h"
#include "settings/SettingsPalette.h"
#include "settings/SettingsRows.h"
#include "settings/ShortcutRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

namespace Palette = look::Palette;
using look::QuietSwitch;

namespace {

constexpr int paneRowHeight = 56;

struct ShortcutRowText {
    ShortcutAction action;
    const char* name;
    const char* detail;
};

constexpr ShortcutRowText shortcutRows[] = {
    {ShortcutAction::chooser, "Capture window", "Opens the window list from any app"},
    {ShortcutAction::captureArea, "Capture area", "Drag a frame over any part of the screen"},
    {ShortcutAction::repeatCapture, "Repeat last capture", "Same window again, without the list"},
    {ShortcutAction::captureFront, "Capture front window", "As it looks right now, with open menus"},
};

// The warning triangle at 14 points in the caution colour.
class CautionSymbol final : public QWidget {
public:
    explicit CautionSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        look::drawTemplate(p, look::symbolPath(QStringLiteral("exclamationmark.triangle.fill")), QRectF(rect()),
                           SettingsPalette::caution().resolve(this));
    }
};

} // namespace

CapturePane::CapturePane(SettingsModel& model, capture::ScreenRecordingPermission& screenPermission,
                         std::function<void(const QString&)> warn, std::function<void()> screenAccess, QWidget* parent)
    : QWidget(parent), model_(model), screenPermission_(screenPermission), warn_(std::move(warn)),
      screenAccess_(std::move(screenAccess))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeScreenAccessWarning());
    column->addWidget(makeShortcutsGroup());
    column->addWidget(makeAfterCaptureGroup());

    connect(&model_, &SettingsModel::changed, this, &CapturePane::refresh);
    connect(&screenPermission_, &capture::ScreenRecordingPermission::fullAccessChanged, this, &CapturePane::refresh);
    refresh();
}

CapturePane::~CapturePane()
{
    // The rows end their recording as they go, which announces a change this pane no longer shows.
    disconnect(&model_, nullptr, this, nullptr);
}

QWidget* CapturePane::makeScreenAccessWarning()
{
    auto* plate = new RoundedFill(12, SettingsPalette::groupFill(), this);
    auto* line = settingsRowLine(plate, paneRowHeight);
    line->setSpacing(12);
    line->addWidget(new CautionSymbol(plate), 0, Qt::AlignVCenter);
    line->addWidget(new RowText(QStringLiteral("The window list needs screen access"),
                                QStringLiteral("Turn on Quillbox in Screen & System Audio Recording"), nullptr,
                                &SettingsPalette::caution(), nullptr, plate),
                    1, Qt::AlignVCenter);
    auto* button = new QPushButton(QStringLiteral("Screen Access…"), plate);
    PlateButtonStyle::apply(button);
    connect(button, &QAbstractButton::clicked, this, [this] { screenAccess_(); });
    line->addWidget(button, 0, Qt::AlignVCenter);
    screenAccessButton_ = button;
    warning_ = plate;
    return plate;
}

QWidget* CapturePane::makeShortcutsGroup()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* group = new SettingsGroup(QStringLiteral("Shortcuts"), block);
    bool first = true;
    for (const ShortcutRowText& text : shortcutRows) {
        if (!first)
            group->addDivider();
        first = false;
        auto* row = new ShortcutRow(model_, text.action, QString::fromUtf8(text.name), QString::fromUtf8(text.detail));
        group->addRow(row);
        rows_[text.action] = row;
    }
    column->addWidget(group);
    resetNote_ = new GroupNote(
        hintText, QStringLiteral("Reset to defaults"), [this] { resetShortcuts(); }, block);
    hintNote_ = new GroupNote(
        hintText, QString(), [] {}, block);
    recordingNote_ = new GroupNote(
        recordingText, QString(), [] {}, block);
    for (GroupNote* note : {resetNote_, hintNote_, recordingNote_})
        column->addWidget(note);
    return block;
}

QWidget* CapturePane::makeAfterCaptureGroup()
{
    auto* group = new SettingsGroup(QStringLiteral("After a capture"), this);

    auto* paste = new QWidget;
    auto* line = settingsRowLine(paste, paneRowHeight);
    const QString pasteTitle = QStringLiteral("Paste into the app you came from");
    pasteText_ = new RowText(
        pasteTitle, QString(), nullptr, nullptr,
        new PasteInfoButton(model_.clock(), model_.pointerWatch(), [this] { return model_.pasteAllowedNow(); }), paste);
    line->addWidget(pasteText_, 1, Qt::AlignVCenter);
    pasteSwitch_ = makePaneSwitch(pasteTitle, model_.clock());
    pasteSwitch_->setParent(paste);
    connect(pasteSwitch_, &QAbstractButton::clicked, this, [this](bool on) { setPasteIntoOrigin(on); });
    line->addWidget(pasteSwitch_, 0, Qt::AlignVCenter);
    group->addRow(paste);
    group->addDivider();

    confirmationSwitch_ = makePaneSwitch(QStringLiteral("Show a confirmation"), model_.clock());
    connect(confirmationSwitch_, &QAbstractButton::clicked, this, [this](bool on) { model_.setConfirmation(on); });
    group->addRow(new SettingsRow(QStringLiteral("Show a confirmation"),
                                  QStringLiteral("A small note with the picture after each capture"), nullptr,
                                  paneRowHeight, confirmationSwitch_));
    group->addDivider();

    auto* track = new RoundedFill(9, Palette::fill09());
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    for (NotePosition position : allNotePositions) {
        auto* button = new NotePositionButton(position, track);
        connect(button, &QAbstractButton::clicked, this, [this, position] { model_.setNotePosition(position); });
        segments->addWidget(button, 0, Qt::AlignVCenter);
        positions_[position] = button;
    }
    track->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    group->addRow(new SettingsRow(QStringLiteral("Position on screen"),
                                  QStringLiteral("Along the top, for every Quillbox note"), nullptr, paneRowHeight,
                                  track));
    return group;
}

GroupNote* CapturePane::shortcutsNote() const
{
    for (GroupNote* note : {resetNote_, hintNote_, recordingNote_})
        if (!note->isHidden())
            return note;
    return hintNote_;
}

bool CapturePane::waitingForAccess() const
{
    return model_.pasteIntoOrigin() && !model_.pasteAllowed();
}

bool CapturePane::isWatchingAccess() const
{
    return accessWatch_ && accessWatch_->isActive();
}

void CapturePane::refresh()
{
    warning_->setVisible(!screenPermission_.fullAccess());

    const bool recording = model_.recordingRow().has_value();
    bool differs = false;
    for (const ShortcutRowText& row : shortcutRows)
        differs = differs || model_.differsFromDefault(row.action);
    GroupNote* const shown = recording ? recordingNote_ : differs ? resetNote_ : hintNote_;
    for (GroupNote* note : {resetNote_, hintNote_, recordingNote_})
        note->setVisible(note == shown);

    const bool waiting = waitingForAccess();
    if (!model_.pasteIntoOrigin())
        pasteText_->setDetail(QStringLiteral("Off. The capture waits on the clipboard for Ctrl+V."));
    else if (model_.pasteAllowed())
        pasteText_->setDetail(QStringLiteral("On. Pastes with Ctrl+V, except in terminals."));
    else
        pasteText_->setDetail(waitingText);
    pasteText_->setDetailColor(waiting ? &SettingsPalette::caution() : nullptr);
    pasteSwitch_->setOn(model_.pasteIntoOrigin());
    confirmationSwitch_->setOn(model_.confirmation());
    for (auto& [position, button] : positions_)
        button->setSelected(position == model_.notePosition());

    if (waiting != watchedWaiting_) {
        watchedWaiting_ = waiting;
        restartAccessWatch();
    }
}

void CapturePane::setPasteIntoOrigin(bool on)
{
    model_.setPasteIntoOrigin(on);
    if (!on)
        return;
    // Posting keys needs no grant on X11: the answer is whether the server can take synthetic keys.
    const bool allowed = model_.pasteAllowedNow();
    if (allowed != model_.pasteAllowed())
        model_.setPasteAllowed(allowed);
}

void CapturePane::resetShortcuts()
{
    const auto refused = model_.resetShortcuts();
    warn_(refused.value_or(QString()));
}

void CapturePane::restartAccessWatch()
{
    accessWatch_.reset();
    if (waitingForAccess() && isVisible())
        accessWatch_ = model_.clock().after(std::chrono::duration_cast<platform::Clock::Duration>(accessWatchInterval),
                                            platform::Clock::Kind::boot, this, [this] { watchAccess(); });
}

void CapturePane::watchAccess()
{
    accessWatch_.reset();
    const bool allowed = model_.pasteAllowedNow();
    // Storing a change runs refresh, which starts the watch again only when the wait changed.
    if (allowed != model_.pasteAllowed())
        model_.setPasteAllowed(allowed);
    if (!accessWatch_)
        restartAccessWatch();
}

void CapturePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restartAccessWatch();
}

void CapturePane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    accessWatch_.reset();
}

} // namespace settings
