#pragma once

#include "platform/Expected.h"

#include <QString>

namespace platform {

struct LoginItemError {
    QString message;

    QString description() const { return message; }
    bool operator==(const LoginItemError&) const = default;
};

// Whether the program is started when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Read from the system at each call.
    virtual bool isEnabled() const = 0;
    virtual Expected<Done, LoginItemError> setEnabled(bool enabled) = 0;
};

} // namespace platform
