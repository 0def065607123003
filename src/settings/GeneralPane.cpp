/*
 * Builds the general pane as a column of titled groups and keeps their controls in step with the
 * models. Controls write to the models or run the caller's actions, and the models' change signals
 * lead back to refresh, which updates the login switch, the usage row and the update rows
 * together. The preferences are held by reference and must outlive the pane.
 */
#include "settings/GeneralPane.h"

#include "look/QuietSwitch.h"
#include "prefs/Preferences.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "settings/FeedbackRow.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsRows.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

GeneralPane::GeneralPane(const SettingsModel& model, const QString& versionText, Actions actions, QWidget* parent)
    : QWidget(parent), prefs_(model.prefs), actions_(std::move(actions))
{
    platform::Clock& clock = model.clock;
    auto* groups = paneColumn(this, 16);

    const QString loginTitle = QStringLiteral("Open Quillbox at login");
    login_ = makePaneSwitch(loginTitle, clock);
    // The bool that clicked carries arrives as `on` in setAtLogin.
    connect(login_, &QAbstractButton::clicked, this, &GeneralPane::setAtLogin);
    addGroup(QStringLiteral("Startup"), this)
        ->addRow(new SettingsRow(loginTitle, QString(), nullptr, paneRowHeight, login_));

    // The Privacy group and its note share a widget with its own column, so the outer column
    // treats the two as one item.
    auto* privacy = new QWidget(this);
    auto* privacyColumn = paneColumn(privacy, 0);
    usage_ = new UsageRow(model.usage, clock, model.pointerWatch, paneRowHeight);
    addGroup(QStringLiteral("Privacy"), privacy)->addRow(usage_);
    privacyNote_ = new GroupNote(
        privacyNoteText, QString(), [] {}, privacy);
    privacyColumn->addWidget(privacyNote_);
    // addGroup put the group into the inner column, so the wrapper itself still has to join the
    // outer one, here, to land between Startup and Updates.
    groups->addWidget(privacy);

    updates_ = UpdateRows::addTo(*addGroup(QStringLiteral("Updates"), this), model.updates, clock, versionText,
                                 paneRowHeight, this);

    restart_ = plateButton(
        QStringLiteral("Restart…"), [this] { actions_.restartSetup(); }, this);
    addGroup(QStringLiteral("Setup guide"), this)
        ->addRow(
            new SettingsRow(QStringLiteral("Walk through setup again"), QString(), nullptr, paneRowHeight, restart_));

    feedback_ = new FeedbackRow([this] { actions_.writeToOzry(); });
    addGroup(QStringLiteral("Feedback"), this)->addRow(feedback_);
    // Takes the spare height, so the groups stay together at the top.
    groups->addStretch(1);

    connect(&prefs_, &prefs::Preferences::atLoginChanged, this, &GeneralPane::refresh);
    connect(&model.usage, &services::UsageReporter::enabledChanged, this, &GeneralPane::refresh);
    connect(&model.updates, &services::UpdateService::automaticallyChecksChanged, this, &GeneralPane::refresh);
    connect(&model.updates, &services::UpdateService::automaticallyDownloadsChanged, this, &GeneralPane::refresh);
    // Fills in the first state, since the connections above cover later changes alone.
    refresh();
}

// Converting the pointer to QWidget needs the complete FeedbackRow, which the header merely
// declares.
QWidget* GeneralPane::feedbackRow() const
{
    return feedback_;
}

look::OzryPhoto* GeneralPane::photo() const
{
    return feedback_->photo();
}

QAbstractButton* GeneralPane::writeButton() const
{
    return feedback_->writeButton();
}

SettingsGroup* GeneralPane::addGroup(const QString& title, QWidget* into)
{
    auto* group = new SettingsGroup(title, into);
    // The cast is unchecked: `into` must already have a QVBoxLayout, so paneColumn has to run on
    // it before the first group is added.
    static_cast<QVBoxLayout*>(into->layout())->addWidget(group);
    // The order of calls becomes the order of groups(), and Privacy counts here although it sits
    // one widget deeper.
    groups_.push_back(group);
    return group;
}

void GeneralPane::setAtLogin(bool on)
{
    const auto done = prefs_.setAtLogin(on);
    if (!done)
        actions_.warn(done.error().description());
    // A refusal announces nothing: the switch goes back to what the system says.
    refresh();
}

// Reads from the models and writes to the controls, so it can follow any of the connected signals
// without knowing which one fired.
void GeneralPane::refresh()
{
    login_->setOn(prefs_.atLogin());
    usage_->refresh();
    updates_.refresh();
}

} // namespace settings
