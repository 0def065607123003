#include "settings/GeneralPane.h"

#include "look/QuietSwitch.h"
#include "settings/FeedbackRow.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsRows.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

GeneralPane::GeneralPane(GeneralSettings& model, platform::Clock& clock, platform::PointerWatch& clicks,
                         const QString& versionText, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions))
{
    auto* groups = paneColumn(this, 16);

    const QString loginTitle = QStringLiteral("Open Quillbox at login");
    login_ = makePaneSwitch(loginTitle, clock);
    connect(login_, &QAbstractButton::clicked, this, &GeneralPane::setAtLogin);
    addGroup(QStringLiteral("Startup"), this)
        ->addRow(new SettingsRow(loginTitle, QString(), nullptr, paneRowHeight, login_));

    auto* privacy = new QWidget(this);
    auto* privacyColumn = paneColumn(privacy, 0);
    usage_ = new UsageRow(model_, clock, clicks, paneRowHeight);
    addGroup(QStringLiteral("Privacy"), privacy)->addRow(usage_);
    privacyNote_ = new GroupNote(
        privacyNoteText, QString(), [] {}, privacy);
    privacyColumn->addWidget(privacyNote_);
    groups->addWidget(privacy);

    updates_ = UpdateRows::addTo(*addGroup(QStringLiteral("Updates"), this), model_, clock, versionText, paneRowHeight,
                                 this);

    restart_ = plateButton(
        QStringLiteral("Restart…"), [this] { actions_.restartSetup(); }, this);
    addGroup(QStringLiteral("Setup guide"), this)
        ->addRow(
            new SettingsRow(QStringLiteral("Walk through setup again"), QString(), nullptr, paneRowHeight, restart_));

    feedback_ = new FeedbackRow([this] { actions_.writeToOzry(); });
    addGroup(QStringLiteral("Feedback"), this)->addRow(feedback_);
    groups->addStretch(1);

    connect(&model_, &GeneralSettings::changed, this, &GeneralPane::refresh);
    refresh();
}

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
    static_cast<QVBoxLayout*>(into->layout())->addWidget(group);
    groups_.push_back(group);
    return group;
}

void GeneralPane::setAtLogin(bool on)
{
    const auto refused = model_.setAtLogin(on);
    if (refused)
        actions_.warn(*refused);
    // A refusal announces nothing: the switch goes back to what the system says.
    refresh();
}

void GeneralPane::refresh()
{
    login_->setOn(model_.atLogin());
    usage_->refresh();
    updates_.refresh(model_);
}

} // namespace settings
