#pragma once

#include <QStringView>

namespace capture {

// The order a file manager shows names in: letters compared without regard to case, runs of digits
// compared by their value ("Notes 2" before "Notes 10"). Independent of the process locale, so that it
// holds under the C locale too. Negative, 0 or positive like strcmp; 0 also for names that differ
// only in case or in leading zeros.
int standardCompare(QStringView a, QStringView b);

} // namespace capture
