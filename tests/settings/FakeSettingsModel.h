/*
 * Stands in for the four parts of the settings model with values held in memory, so panes can be
 * tested without a system behind them. Setters store the value and emit changed(), which is how a
 * pane learns to refresh, and several also count their calls. Public fields script refusals and
 * system answers; assigning one emits nothing, so a test that needs a refresh has to cause it
 * through a setter. FakeSettingsModel owns the parts together with a clock and a pointer watch and
 * hands them out as one model.
 */
#pragma once

#include "fakes/FakeClock.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakePointerWatch.h"
#include "settings/SettingsModel.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

// The settings' parts as a test scripts them; every write announces a change of its part, as the
// program's do.

class FakeOutputSettings final : public settings::OutputSettings {
public:
    capture::CaptureFormat format() const override { return format_; }
    // Counts and announces every call, even one that repeats the current format, so a test can
    // tell a needless write from none.
    void setFormat(capture::CaptureFormat format) override
    {
        format_ = format;
        ++formatWrites;
        Q_EMIT changed();
    }
    capture::CaptureFolder folder() const override { return folder_; }
    // Not part of the interface: a test calls it to change the folder from outside the pane.
    void setFolder(const capture::CaptureFolder& folder)
    {
        folder_ = folder;
        Q_EMIT changed();
    }
    // Returns the choice without storing it, so folder() stays as it was until setFolder() is
    // called.
    std::optional<QString> chooseFolder(QWidget*) override
    {
        ++choices;
        return choose();
    }

    // What the folder chooser does: by default the user cancels.
    std::function<std::optional<QString>()> choose = [] { return std::nullopt; };
    int formatWrites = 0;
    int choices = 0;

private:
    capture::CaptureFormat format_ = capture::CaptureFormat::png;
    capture::CaptureFolder folder_;
};

class FakeAfterCaptureSettings final : public settings::AfterCaptureSettings {
public:
    bool pasteAllowed() const override { return pasteAllowed_; }
    // The system's answer at this moment, as opposed to pasteAllowed(), which is the answer last
    // stored. The two may disagree until someone passes the new answer to setPasteAllowed().
    bool pasteAllowedNow() const override { return systemAllowsPaste; }
    void setPasteAllowed(bool allowed) override
    {
        pasteAllowed_ = allowed;
        ++pasteWrites;
        Q_EMIT changed();
    }
    bool pasteIntoOrigin() const override { return pasteIntoOrigin_; }
    void setPasteIntoOrigin(bool on) override
    {
        pasteIntoOrigin_ = on;
        Q_EMIT changed();
    }

    bool confirmation() const override { return confirmation_; }
    void setConfirmation(bool on) override
    {
        confirmation_ = on;
        Q_EMIT changed();
    }
    settings::NotePosition notePosition() const override { return notePosition_; }
    // A repeated choice of the same position counts as a write too.
    void setNotePosition(settings::NotePosition position) override
    {
        notePosition_ = position;
        ++positionWrites;
        Q_EMIT changed();
    }

    bool systemAllowsPaste = false;
    int pasteWrites = 0;
    int positionWrites = 0;

private:
    bool pasteAllowed_ = false;
    bool pasteIntoOrigin_ = false;
    bool confirmation_ = true;
    settings::NotePosition notePosition_ = settings::NotePosition::right;
};

class FakeShortcutSettings final : public settings::ShortcutSettings {
public:
    // Covers a recording row and the recording flag, but not the setup guide, which only
    // recordingAny() includes.
    bool settingsRecording() const override { return recording || row_.has_value(); }
    // Ends both kinds of settings recording and leaves setupRecording alone. It counts and
    // announces even when nothing was recording.
    void endSettingsRecording() override
    {
        ++recordingEnds;
        recording = false;
        row_.reset();
        Q_EMIT changed();
    }

    std::optional<look::Shortcut> shortcut(settings::ShortcutAction action) const override
    {
        // An action missing from bindings has no shortcut. A test gets that state by erasing its
        // entry.
        auto it = bindings.find(action);
        return it == bindings.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<settings::ShortcutAction> recordingRow() const override { return row_; }
    bool recordingAny() const override { return row_ || recording || setupRecording; }
    // Takes over from whichever row was recording and from the setup guide, so at most one of them
    // records.
    void beginRecording(settings::ShortcutAction action) override
    {
        row_ = action;
        setupRecording = false;
        Q_EMIT changed();
    }
    void endRecording(settings::ShortcutAction action) override
    {
        // A late end from a row that has lost the recording must not stop its successor. If the
        // chooser took over from captureArea, ending captureArea changes and announces nothing.
        if (row_ != action)
            return;
        row_.reset();
        Q_EMIT changed();
    }
    // Refused when another action has it or the system holds it, as the program's hot keys refuse.
    std::optional<QString> setShortcut(settings::ShortcutAction action, const look::Shortcut& shortcut) override
    {
        // Counted before the checks, so refused attempts show up as well.
        ++shortcutWrites;
        // The action's own binding is skipped, so setting the same shortcut again succeeds. Giving
        // captureArea {13, 0x900} is refused while the chooser has it, and the old binding stays.
        for (const auto& [other, bound] : bindings)
            if (other != action && bound == shortcut)
                return unavailable;
        if (taken.contains(shortcut))
            return unavailable;
        bindings[action] = shortcut;
        Q_EMIT changed();
        return std::nullopt;
    }
    std::optional<QString> resetShortcuts() override
    {
        ++resets;
        // Only this flag refuses a reset; taken is not consulted. A refusal leaves bindings and
        // unregistered untouched and announces nothing.
        if (resetRefused)
            return QStringLiteral(
                "A default shortcut is in use. Your shortcuts are unchanged. Free the combination and try again.");
        bindings = defaults();
        unregistered.clear();
        Q_EMIT changed();
        return std::nullopt;
    }
    bool differsFromDefault(settings::ShortcutAction action) const override
    {
        auto it = bindings.find(action);
        // An action differs when it has no shortcut, has another one than its default, or has its
        // default but is listed as unregistered. The missing entry is tested first because the
        // iterator may not be read in that case.
        return it == bindings.end() || it->second != defaults().at(action) || unregistered.contains(action);
    }
    const platform::KeyboardLayout* keyboardLayout() const override { return &layout; }

    // Ctrl+Alt with W, R, S, A.
    static std::map<settings::ShortcutAction, look::Shortcut> defaults()
    {
        using A = settings::ShortcutAction;
        return {{A::chooser, {13, 0x900}},
                {A::repeatCapture, {15, 0x900}},
                {A::captureFront, {1, 0x1100}},
                {A::captureArea, {0, 0x900}}};
    }
    static inline const QString unavailable = QStringLiteral(
        "That shortcut is unavailable. Choose another combination.");

    // Starts equal to the defaults, so no action differs until a test changes something.
    std::map<settings::ShortcutAction, look::Shortcut> bindings = defaults();
    // Combinations another program holds; defaults that did not register.
    std::set<look::Shortcut> taken;
    // Emptied by a successful reset, but not by setShortcut().
    std::set<settings::ShortcutAction> unregistered;
    bool resetRefused = false;
    bool setupRecording = false;
    // Lets a test claim that the settings are recording without naming a row.
    bool recording = false;
    int shortcutWrites = 0;
    int resets = 0;
    int recordingEnds = 0;
    fakes::FakeKeyboardLayout layout;

private:
    std::optional<settings::ShortcutAction> row_;
};

class FakeGeneralSettings final : public settings::GeneralSettings {
public:
    bool atLogin() const override { return atLogin_; }
    // A refusal changes nothing and announces nothing, as the program's login item does.
    std::optional<QString> setAtLogin(bool on) override
    {
        // Noted before the refusal, so a test can see what was asked for even when it was turned
        // down.
        loginRequests.push_back(on);
        if (loginRefusal)
            return loginRefusal;
        atLogin_ = on;
        Q_EMIT changed();
        return std::nullopt;
    }
    bool usageEnabled() const override { return usageEnabled_; }
    void setUsageEnabled(bool on) override
    {
        usageEnabled_ = on;
        // Turning the statistics off asks for a check-in just as turning them on does.
        ++checkIns;
        Q_EMIT changed();
    }
    bool usageExplained() const override { return explained; }
    // Emits no changed(), unlike the setters, so nothing refreshes because of it.
    void explainUsage() override
    {
        explained = true;
        ++checkIns;
    }
    bool automaticallyChecks() const override { return checks_; }
    void setAutomaticallyChecks(bool on) override
    {
        checks_ = on;
        Q_EMIT changed();
    }
    bool automaticallyDownloads() const override { return downloads_; }
    void setAutomaticallyDownloads(bool on) override
    {
        downloads_ = on;
        Q_EMIT changed();
    }
    void checkForUpdates() override { ++updateChecks; }

    // While this holds a text, every request is refused with it, whether on or off. Reset it to
    // let requests through again.
    std::optional<QString> loginRefusal;
    std::vector<bool> loginRequests;
    bool explained = false;
    // Check-ins asked for: by the usage switch and by explaining the statistics.
    int checkIns = 0;
    int updateChecks = 0;

private:
    bool atLogin_ = false;
    bool usageEnabled_ = true;
    bool checks_ = true;
    bool downloads_ = false;
};

// All four parts, with the time and clicks the panes use.
struct FakeSettingsModel {
    // The parts are QObjects and cannot be copied, so the returned model refers to the members
    // below. This struct has to outlive every pane built from it.
    settings::SettingsModel settings() { return {output, afterCapture, shortcuts, general, clockNow, clicks}; }

    FakeOutputSettings output;
    FakeAfterCaptureSettings afterCapture;
    FakeShortcutSettings shortcuts;
    FakeGeneralSettings general;
    fakes::FakeClock clockNow;
    fakes::FakePointerWatch clicks;
};
