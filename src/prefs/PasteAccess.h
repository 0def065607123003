#pragma once

#include <QObject>

namespace platform {
class PasteTargetSystem;
}

namespace prefs {

// Whether this program may post synthetic key events; on X11 that is the XTest extension.
class PasteAccess : public QObject {
    Q_OBJECT
public:
    explicit PasteAccess(platform::PasteTargetSystem& system, QObject* parent = nullptr);

    bool allowed() const { return allowed_; }
    void setAllowed(bool allowed);
    // The system's answer now; asking never prompts.
    bool allowedNow() const;
    // Asks the system again; the settings window does when it is shown or the program becomes active.
    void refresh();

Q_SIGNALS:
    void allowedChanged(bool allowed);

private:
    platform::PasteTargetSystem& system_;
    bool allowed_;
};

} // namespace prefs
