#pragma once

#include "settings/OutputSettings.h"

namespace shell {

class Preferences;

// The output pane's settings over the program's preferences. Main thread only.
class ShellOutputSettings final : public settings::OutputSettings {
    Q_OBJECT
public:
    explicit ShellOutputSettings(Preferences& prefs, QObject* parent = nullptr);

    capture::CaptureFormat format() const override;
    void setFormat(capture::CaptureFormat format) override;
    capture::CaptureFolder folder() const override;
    std::optional<QString> chooseFolder(QWidget* parent) override;

private:
    Preferences& prefs_;
};

} // namespace shell
