/*
 * Adds the update controls to a settings group and hands back pointers to them. Clicks write
 * straight to the update service, while refresh() carries the service's state back to the
 * switches. addTo() does not set the switches, so refresh() has to follow it.
 */
#include "settings/UpdateRows.h"

#include "look/QuietSwitch.h"
#include "services/UpdateService.h"
#include "settings/SettingsRows.h"

#include <QPushButton>

namespace settings {

// The handlers keep a reference to updates, so the service must outlive context and the returned
// struct. The first row's detail is chosen once here; refresh() does not revise it.
UpdateRows UpdateRows::addTo(SettingsGroup& group, services::UpdateService& updates, platform::Clock& clock,
                             const QString& versionText, int rowHeight, QObject* context)
{
    UpdateRows rows;
    rows.updates = &updates;
    const QString checksTitle = QStringLiteral("Check for updates automatically");
    rows.checks = makePaneSwitch(checksTitle, clock);
    QObject::connect(rows.checks, &QAbstractButton::clicked, context,
                     [&updates](bool on) { updates.setAutomaticallyChecks(on); });
    // A copy without a service never looks, whatever is stored: its switches say so.
    group.addRow(new SettingsRow(checksTitle, updates.canCheck() ? QString() : doesNotCheckText, nullptr, rowHeight,
                                 rows.checks));
    group.addDivider();
    const QString downloadsTitle = QStringLiteral("Show new versions as soon as they are found");
    rows.downloads = makePaneSwitch(downloadsTitle, clock);
    QObject::connect(rows.downloads, &QAbstractButton::clicked, context,
                     [&updates](bool on) { updates.setAutomaticallyDownloads(on); });
    group.addRow(new SettingsRow(downloadsTitle, QString(), nullptr, rowHeight, rows.downloads));
    group.addDivider();
    rows.checkNow = plateButton(
        QStringLiteral("Check now…"), [&updates] { updates.checkForUpdates(); }, context);
    auto* version = new SettingsRow(QStringLiteral("Version ") + versionText, QString(), nullptr, rowHeight,
                                    rows.checkNow);
    rows.version = version->text();
    group.addRow(version);
    return rows;
}

// Valid only on a struct filled by addTo(), since the pointers start as null. With checking off
// but downloads stored as on, the second switch shows on yet is disabled; without a service both
// are off and disabled.
void UpdateRows::refresh()
{
    // The stored choices stay as they are, for a copy that has a service.
    const bool canCheck = updates->canCheck();
    const bool checking = canCheck && updates->automaticallyChecks();
    checks->setOn(checking);
    checks->setEnabled(canCheck);
    downloads->setOn(canCheck && updates->automaticallyDownloads());
    downloads->setEnabled(checking);
}

} // namespace settings
