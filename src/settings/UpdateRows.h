#pragma once

#include <QString>

class QAbstractButton;
class QObject;

namespace look {
class QuietSwitch;
}

namespace platform {
class Clock;
}

namespace services {
class UpdateService;
}

namespace settings {

class RowText;
class SettingsGroup;

// The Updates group's rows: checking automatically, showing new versions at once (which needs the
// first), and the version with its Check now button.
struct UpdateRows {
    // The first row's detail in a copy that has no update service.
    static inline const QString doesNotCheckText = QStringLiteral("This copy of Quillbox does not check for updates.");

    services::UpdateService* updates = nullptr;
    look::QuietSwitch* checks = nullptr;
    look::QuietSwitch* downloads = nullptr;
    RowText* version = nullptr;
    QAbstractButton* checkNow = nullptr;

    // Adds the rows to group; the controls write to the update service while context lives.
    // `versionText` follows "Version ".
    static UpdateRows addTo(SettingsGroup& group, services::UpdateService& updates, platform::Clock& clock,
                            const QString& versionText, int rowHeight, QObject* context);
    void refresh();
};

} // namespace settings
