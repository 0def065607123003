/*
 * Moves one raw report between a pending and a set-aside slot and counts the attempts to enable
 * reporting.
 */
#pragma once

#include "platform/CrashReporter.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace fakes {

// The crash facility's raw report in memory: pending, set aside, or none. Tests script a refused enable.
class FakeCrashReporter final : public platform::CrashReporter {
public:
    std::optional<QByteArray> pending;
    std::optional<QByteArray> setAside;
    bool failEnable = false;
    int enabled = 0;

    void dropSetAside() override { setAside.reset(); }
    bool hasPendingReport() const override { return pending.has_value(); }
    platform::Expected<QByteArray, QString> setAsidePendingReport() override
    {
        // Call this only while hasPendingReport() is true, as the result is read from the slot
        // just filled. exchange() empties the pending slot; a plain move would leave its optional
        // engaged.
        setAside = std::exchange(pending, std::nullopt);
        return *setAside;
    }
    void restoreSetAside() override { pending = std::exchange(setAside, std::nullopt); }
    platform::Expected<platform::Done, QString> enable() override
    {
        // A refused attempt counts as well.
        ++enabled;
        if (failEnable)
            return platform::unexpected(QStringLiteral("refused"));
        return platform::Done{};
    }
};

} // namespace fakes
