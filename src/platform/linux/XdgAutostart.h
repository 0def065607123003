#pragma once

#include "platform/LoginItem.h"

namespace platform::linuxos {

// The login item as an XDG autostart entry. Turning it off keeps the entry with Hidden=true, which
// also masks a system-wide entry of the same name.
class XdgAutostart final : public LoginItem {
public:
    // "$XDG_CONFIG_HOME/autostart/com.quillbox.mac.desktop"
    static QString standardPath();
    // The running executable.
    static QString currentProgram();

    explicit XdgAutostart(QString entryPath = standardPath(), QString program = currentProgram());

    bool isEnabled() const override;
    Expected<Done, LoginItemError> setEnabled(bool enabled) override;

    // The Exec value that starts exactly `program`, whatever characters its path holds.
    static QString execLine(const QString& program);

private:
    QString path_;
    QString program_;
};

} // namespace platform::linuxos
