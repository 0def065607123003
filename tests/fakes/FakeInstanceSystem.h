/*
 * Stands in for the process table, the instance lock and the message socket, all driven by public
 * fields. A test sets the fields first, lets the program make its calls, then reads back what was
 * recorded. Messages given to handOver() are only stored; to play an incoming one, the test calls
 * the listener that listen() kept.
 */
#pragma once

#include "platform/InstanceSystem.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace fakes {

// The process table, the lock and the socket as a test sets them.
class FakeInstanceSystem final : public platform::InstanceSystem {
public:
    platform::RunningCopy current{100, QStringLiteral("quillbox"), QDateTime(QDate(2026, 1, 1), QTime(9, 0)), false,
                                  false};
    std::vector<platform::RunningCopy> others;
    QString display = QStringLiteral("_0");
    std::optional<int> folderError;
    // Whether the lock is free, or the error number taking it gives.
    bool lockFree = true;
    std::optional<int> lockError;
    QStringList lockPaths;
    std::vector<platform::HandOverMessage> handedOver;
    std::function<void(const platform::HandOverMessage&)> listener;

    platform::RunningCopy currentCopy() const override { return current; }
    std::vector<platform::RunningCopy> runningCopies() const override
    {
        // Works on a copy so that others stays as the test set it. The current process comes last,
        // so the list is never empty.
        std::vector<platform::RunningCopy> all = others;
        all.push_back(current);
        return all;
    }
    platform::Expected<QString, platform::InstanceLockError> makeDataFolder() override
    {
        if (folderError)
            return platform::unexpected(platform::InstanceLockError{*folderError, QStringLiteral("/data")});
        return QStringLiteral("/data/com.quillbox.mac");
    }
    QString displayName() const override { return display; }
    platform::Expected<bool, platform::InstanceLockError> acquireLock(const QString& path) override
    {
        // Recorded before the outcome is decided, so refused attempts show up too. A set lockError
        // wins over lockFree; a lock held by another copy is the plain value false, not an error.
        lockPaths.append(path);
        if (lockError)
            return platform::unexpected(platform::InstanceLockError{*lockError, path});
        return lockFree;
    }
    platform::Expected<platform::Done, QString> handOver(const platform::HandOverMessage& message) override
    {
        handedOver.push_back(message);
        return platform::Done{};
    }
    platform::Expected<platform::Done, QString> listen(
        std::function<void(const platform::HandOverMessage&)> onMessage) override
    {
        listener = std::move(onMessage);
        return platform::Done{};
    }
};

} // namespace fakes
