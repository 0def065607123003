#pragma once

#include <QString>

#include <vector>

namespace testsupport {

enum class WindowMatch { title, className };

// The windows on `display` whose title (_NET_WM_NAME, or WM_NAME where it has none) or whose
// WM_CLASS class matches `pattern`, a regular expression of any case, in the order xdotool's search
// gives them: each window before its children, siblings from the bottom up; only the viewable ones
// when `viewableOnly`. A window that is destroyed while it is read is passed over: Debian's xdotool
// ends its search with an X error then, so that a search fails whenever any other window goes.
std::vector<quint32> findWindows(const QString& display, const QString& pattern, bool viewableOnly = true,
                                 WindowMatch by = WindowMatch::title);

} // namespace testsupport
