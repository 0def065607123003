#pragma once

#include "platform/Expected.h"
#include "platform/Screen.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

namespace platform {

// Lets the user point at one window or one display with the mouse, as the system's own content picker
// would. This program's windows are never picked.
class ContentPicker {
public:
    struct Pick {
        enum class Kind { window, display, cancelled };
        Kind kind = Kind::cancelled;
        quint32 window = 0; // the client window, for `window`
        QPointF point;      // global points where the user clicked
    };
    // An error when picking could not start (another program holds the pointer or keyboard).
    using Result = Expected<Pick, ScreenError>;

    // Dropping the handle ends the picking; the completion then never runs.
    class Session {
    public:
        virtual ~Session() = default;
    };

    virtual ~ContentPicker() = default;

    // Starts picking. `done` runs once, queued on context's thread, never inside this call, unless the
    // session is dropped or context destroyed first.
    [[nodiscard]] virtual std::unique_ptr<Session> pick(QObject* context, std::function<void(Result)> done) = 0;
};

} // namespace platform
