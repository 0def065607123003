#pragma once

#include <QString>
#include <QWidget>

namespace look {
class QuietSwitch;
class UsageInfoButton;
} // namespace look

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace services {
class UsageReporter;
}

namespace settings {

class RowText;

// The Privacy group's row: the usage-statistics switch, the line saying what it sends, and the
// information button that shows it all.
class UsageRow final : public QWidget {
    Q_OBJECT
public:
    UsageRow(services::UsageReporter& usage, platform::Clock& clock, platform::PointerWatch& clicks, int height,
             QWidget* parent = nullptr);

    static inline const QString offText = QStringLiteral("Off. Quillbox sends nothing.");
    static inline const QString onText = QStringLiteral(
        "On. Sends a random install ID, the version and the number of captures.");

    look::QuietSwitch* toggle() const { return switch_; }
    RowText* text() const { return text_; }
    look::UsageInfoButton* info() const { return info_; }
    void refresh();

private:
    services::UsageReporter& usage_;
    look::QuietSwitch* switch_ = nullptr;
    RowText* text_ = nullptr;
    look::UsageInfoButton* info_ = nullptr;
};

} // namespace settings
