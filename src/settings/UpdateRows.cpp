#include "settings/UpdateRows.h"

#include "look/QuietSwitch.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsRows.h"

#include <QPushButton>

namespace settings {

UpdateRows UpdateRows::addTo(SettingsGroup& group, GeneralSettings& model, platform::Clock& clock,
                             const QString& versionText, int rowHeight, QObject* context)
{
    UpdateRows rows;
    const QString checksTitle = QStringLiteral("Check for updates automatically");
    rows.checks = makePaneSwitch(checksTitle, clock);
    QObject::connect(rows.checks, &QAbstractButton::clicked, context,
                     [&model](bool on) { model.setAutomaticallyChecks(on); });
    group.addRow(new SettingsRow(checksTitle, QString(), nullptr, rowHeight, rows.checks));
    group.addDivider();
    const QString downloadsTitle = QStringLiteral("Show new versions as soon as they are found");
    rows.downloads = makePaneSwitch(downloadsTitle, clock);
    QObject::connect(rows.downloads, &QAbstractButton::clicked, context,
                     [&model](bool on) { model.setAutomaticallyDownloads(on); });
    group.addRow(new SettingsRow(downloadsTitle, QString(), nullptr, rowHeight, rows.downloads));
    group.addDivider();
    rows.checkNow = plateButton(
        QStringLiteral("Check now…"), [&model] { model.checkForUpdates(); }, context);
    auto* version = new SettingsRow(QStringLiteral("Version ") + versionText, QString(), nullptr, rowHeight,
                                    rows.checkNow);
    rows.version = version->text();
    group.addRow(version);
    return rows;
}

void UpdateRows::refresh(const GeneralSettings& model)
{
    const bool checking = model.automaticallyChecks();
    checks->setOn(checking);
    downloads->setOn(model.automaticallyDownloads());
    downloads->setEnabled(checking);
}

} // namespace settings
