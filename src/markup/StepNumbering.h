#pragma once

#include <QString>

namespace markup {

// How long ago a number trail was made, for the first-number menu: "just now", "12 min ago", "3 h ago".
QString ageLabel(double seconds);

} // namespace markup
