#include "settings/GeneralPane.h"

#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/QuietSwitch.h"
#include "look/TextBlock.h"
#include "look/UsageInfoButton.h"
#include "settings/ButtonFaces.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

namespace Palette = look::Palette;
using look::QuietSwitch;
using look::systemFont;

namespace {

constexpr int generalRowHeight = 56;

QVBoxLayout* paneColumn(QWidget* owner, int spacing)
{
    auto* box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

QPushButton* plateButton(const QString& label, std::function<void()> action, QObject* context)
{
    auto* button = new QPushButton(label);
    PlateButtonStyle::apply(button);
    QObject::connect(button, &QAbstractButton::clicked, context, [action = std::move(action)] { action(); });
    return button;
}

} // namespace

GeneralPane::GeneralPane(SettingsModel& model, const QString& versionText, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions))
{
    auto* groups = paneColumn(this, 16);

    const QString loginTitle = QStringLiteral("Open Quillbox at login");
    login_ = makePaneSwitch(loginTitle, model_.clock());
    connect(login_, &QAbstractButton::clicked, this, &GeneralPane::setAtLogin);
    addGroup(QStringLiteral("Startup"), this)
        ->addRow(new SettingsRow(loginTitle, QString(), nullptr, generalRowHeight, login_));

    auto* privacy = new QWidget(this);
    auto* privacyColumn = paneColumn(privacy, 0);
    addGroup(QStringLiteral("Privacy"), privacy)->addRow(makeUsageRow());
    privacyNote_ = new GroupNote(
        privacyNoteText, QString(), [] {}, privacy);
    privacyColumn->addWidget(privacyNote_);
    groups->addWidget(privacy);

    SettingsGroup* updates = addGroup(QStringLiteral("Updates"), this);
    const QString checksTitle = QStringLiteral("Check for updates automatically");
    checks_ = makePaneSwitch(checksTitle, model_.clock());
    connect(checks_, &QAbstractButton::clicked, this, [this](bool on) { model_.setAutomaticallyChecks(on); });
    updates->addRow(new SettingsRow(checksTitle, QString(), nullptr, generalRowHeight, checks_));
    updates->addDivider();
    const QString downloadsTitle = QStringLiteral("Show new versions as soon as they are found");
    downloads_ = makePaneSwitch(downloadsTitle, model_.clock());
    connect(downloads_, &QAbstractButton::clicked, this, [this](bool on) { model_.setAutomaticallyDownloads(on); });
    updates->addRow(new SettingsRow(downloadsTitle, QString(), nullptr, generalRowHeight, downloads_));
    updates->addDivider();
    checkNow_ = plateButton(
        QStringLiteral("Check now…"), [this] { model_.checkForUpdates(); }, this);
    auto* version = new SettingsRow(QStringLiteral("Version ") + versionText, QString(), nullptr, generalRowHeight,
                                    checkNow_);
    versionText_ = version->text();
    updates->addRow(version);

    restart_ = plateButton(
        QStringLiteral("Restart…"), [this] { actions_.restartSetup(); }, this);
    addGroup(QStringLiteral("Setup guide"), this)
        ->addRow(new SettingsRow(QStringLiteral("Walk through setup again"), QString(), nullptr, generalRowHeight,
                                 restart_));

    addGroup(QStringLiteral("Feedback"), this)->addRow(makeFeedbackRow());
    groups->addStretch(1);

    connect(&model_, &SettingsModel::changed, this, &GeneralPane::refresh);
    refresh();
}

SettingsGroup* GeneralPane::addGroup(const QString& title, QWidget* into)
{
    auto* group = new SettingsGroup(title, into);
    static_cast<QVBoxLayout*>(into->layout())->addWidget(group);
    groups_.push_back(group);
    return group;
}

QWidget* GeneralPane::makeUsageRow()
{
    auto* row = new QWidget;
    auto* line = settingsRowLine(row, generalRowHeight);
    usageInfo_ = new look::UsageInfoButton(model_.clock(), model_.pointerWatch());
    usageInfo_->setArrowEdge(look::Edge::bottom);
    usageInfo_->setTint(Palette::textPrimary());
    usageInfo_->setShowsWhereToChange(false);
    const QString title = QStringLiteral("Share usage statistics");
    usageText_ = new RowText(title, usageOffText, nullptr, nullptr, usageInfo_, row);
    // Unlike a path, this line is read from its start.
    usageText_->detailLine()->setElideMode(Qt::ElideRight);
    line->addWidget(usageText_, 1, Qt::AlignVCenter);
    usage_ = makePaneSwitch(title, model_.clock());
    usage_->setParent(row);
    connect(usage_, &QAbstractButton::clicked, this, [this](bool on) { model_.setUsageEnabled(on); });
    line->addWidget(usage_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* GeneralPane::makeFeedbackRow()
{
    feedbackRow_ = new QWidget;
    auto* line = new QHBoxLayout(feedbackRow_);
    line->setSpacing(12);
    const bool hasPhoto = !look::OzryPhoto::image().isNull();
    line->setContentsMargins(hasPhoto ? 14 : 16, 10, 14, 10);
    feedbackRow_->setMinimumHeight(64);
    if (hasPhoto) {
        photo_ = new look::OzryPhoto(34, feedbackRow_);
        line->addWidget(photo_, 0, Qt::AlignVCenter);
    }
    auto* texts = new QWidget(feedbackRow_);
    auto* lines = paneColumn(texts, 2);
    lines->addWidget(new LineLabel(QStringLiteral("Write to Ozry"), systemFont(13.5, QFont::Medium),
                                   Palette::textPrimary(), Qt::ElideRight, texts));
    lines->addWidget(new look::TextBlock(feedbackText, systemFont(12), Palette::textSecondary(), 0, texts));
    line->addWidget(texts, 1, Qt::AlignVCenter);
    write_ = plateButton(
        QStringLiteral("Write…"), [this] { actions_.writeToOzry(); }, this);
    write_->setParent(feedbackRow_);
    line->addWidget(write_, 0, Qt::AlignVCenter);
    return feedbackRow_;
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
    const bool sharing = model_.usageEnabled();
    usage_->setOn(sharing);
    usageText_->setDetail(sharing ? usageOnText : usageOffText);
    const bool checks = model_.automaticallyChecks();
    checks_->setOn(checks);
    downloads_->setOn(model_.automaticallyDownloads());
    downloads_->setEnabled(checks);
}

} // namespace settings
