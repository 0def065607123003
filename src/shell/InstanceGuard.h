#pragma once

#include "platform/InstanceSystem.h"

#include <QString>

#include <optional>

namespace shell {

// Whether this process may run: one copy per user and display.
namespace InstanceGuard {

inline const QString executableName = QStringLiteral("quillbox");

// "Quillbox.instance.<display>.lock": one copy per display, as the hand-over socket is named.
QString lockFileName(const QString& display);

// True: this process runs and holds the lock until it ends. False: another copy runs or holds the
// lock (nothing logged). An error: the lock could not be taken (logged), and why.
platform::Expected<bool, QString> claim(platform::InstanceSystem& system);

std::optional<platform::RunningCopy> findOtherInstance(const platform::InstanceSystem& system);
// Two copies starting together agree on one survivor: a copy yields only to one that has finished
// launching, started earlier or, at a tie, has the lower process id.
bool isEarlierInstance(const platform::RunningCopy& other, const platform::RunningCopy& current);
bool isSameApplication(const std::optional<QString>& executable);

} // namespace InstanceGuard

} // namespace shell
