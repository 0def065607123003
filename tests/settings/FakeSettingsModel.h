#pragma once

#include "settings/SettingsModel.h"

#include <functional>

// The settings' model as a test scripts it; every write announces a change, as the program's does.
class FakeSettingsModel final : public settings::SettingsModel {
public:
    capture::CaptureFormat format() const override { return format_; }
    void setFormat(capture::CaptureFormat format) override
    {
        format_ = format;
        ++formatWrites;
        Q_EMIT changed();
    }
    capture::CaptureFolder folder() const override { return folder_; }
    void setFolder(const capture::CaptureFolder& folder)
    {
        folder_ = folder;
        Q_EMIT changed();
    }
    std::optional<QString> chooseFolder(QWidget*) override
    {
        ++choices;
        return choose();
    }

    bool pasteAllowed() const override { return pasteAllowed_; }
    bool pasteAllowedNow() const override { return systemAllowsPaste; }
    void setPasteAllowed(bool allowed) override
    {
        pasteAllowed_ = allowed;
        ++pasteWrites;
        Q_EMIT changed();
    }

    bool settingsRecording() const override { return recording; }
    void endSettingsRecording() override
    {
        ++recordingEnds;
        recording = false;
        Q_EMIT changed();
    }

    // What the folder chooser does: by default the user cancels.
    std::function<std::optional<QString>()> choose = [] { return std::nullopt; };
    bool systemAllowsPaste = false;
    bool recording = false;
    int formatWrites = 0;
    int choices = 0;
    int pasteWrites = 0;
    int recordingEnds = 0;

private:
    capture::CaptureFormat format_ = capture::CaptureFormat::png;
    capture::CaptureFolder folder_;
    bool pasteAllowed_ = false;
};
