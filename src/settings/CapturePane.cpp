/*
 * Stacks the capture pane: the screen-access warning on top, then the shortcuts group and the
 * after-capture group. The constructor builds all three and then follows the permission's change
 * signal, with refresh showing the warning while full access is missing. The permission is held by
 * reference and must outlive the pane.
 */
#include "settings/CapturePane.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/Symbol.h"
#include "settings/AfterCaptureGroup.h"
#include "settings/ButtonFaces.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPalette.h"
#include "settings/SettingsRows.h"
#include "settings/ShortcutsGroup.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

namespace {

// The warning triangle at 14 points in the caution colour.
class CautionSymbol final : public QWidget {
public:
    explicit CautionSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, so a changed appearance shows at the next repaint.
        look::drawTemplate(p, look::symbolPath(QStringLiteral("exclamationmark.triangle.fill")), QRectF(rect()),
                           SettingsPalette::caution().resolve(this));
    }
};

} // namespace

CapturePane::CapturePane(const SettingsModel& model, capture::ScreenRecordingPermission& screenPermission,
                         std::function<void(const QString&)> warn, std::function<void()> screenAccess, QWidget* parent)
    : QWidget(parent), screenPermission_(screenPermission), screenAccess_(std::move(screenAccess))
{
    auto* column = paneColumn(this, 16);
    // Sets warning_, which refresh dereferences, so it has to run before the first refresh.
    column->addWidget(makeScreenAccessWarning());
    // The callback is moved into the group: `warn` must not be used after this line.
    shortcuts_ = new ShortcutsGroup(model.hotkeys, model.clock, std::move(warn), this);
    column->addWidget(shortcuts_);
    afterCapture_ = new AfterCaptureGroup(model.prefs, model.pasteAccess, model.clock, model.pointerWatch, this);
    column->addWidget(afterCapture_);

    connect(&screenPermission_, &capture::ScreenRecordingPermission::fullAccessChanged, this, &CapturePane::refresh);
    // The connection covers later changes, so the current state is read once here. Without this
    // call the warning would show even when access is already full.
    refresh();
}

QWidget* CapturePane::makeScreenAccessWarning()
{
    auto* plate = new RoundedFill(12, SettingsPalette::groupFill(), this);
    auto* line = settingsRowLine(plate, paneRowHeight);
    line->setSpacing(12);
    line->addWidget(new CautionSymbol(plate), 0, Qt::AlignVCenter);
    // The stretch of 1 gives the text the spare width and keeps the button at the far end.
    line->addWidget(new RowText(QStringLiteral("The window list needs screen access"),
                                QStringLiteral("Turn on Quillbox in Screen & System Audio Recording"), nullptr,
                                &SettingsPalette::caution(), nullptr, plate),
                    1, Qt::AlignVCenter);
    auto* button = new QPushButton(QStringLiteral("Screen Access…"), plate);
    PlateButtonStyle::apply(button);
    // The callback is called without a test, and an empty std::function would throw, so the caller
    // has to pass one. With the pane as context, the connection ends when the pane is destroyed.
    connect(button, &QAbstractButton::clicked, this, [this] { screenAccess_(); });
    line->addWidget(button, 0, Qt::AlignVCenter);
    screenAccessButton_ = button;
    warning_ = plate;
    return plate;
}

void CapturePane::refresh()
{
    // A hidden widget takes no room in a Qt layout, so the groups below move up when the warning
    // goes.
    warning_->setVisible(!screenPermission_.fullAccess());
}

} // namespace settings
