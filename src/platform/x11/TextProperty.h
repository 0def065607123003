#pragma once

// Text properties in the encoding their type names: STRING is Latin-1, UTF8_STRING is UTF-8 and
// COMPOUND_TEXT is ISO 2022 with the character sets X designates (what xterm and other Xlib clients
// write for a title that Latin-1 cannot hold).

#include <QByteArray>
#include <QString>

namespace platform::x11 {

enum class TextEncoding { latin1, utf8, compoundText };

// The text of a property's bytes, cut at the first NUL (a list's later items are not read).
QString decodeText(const QByteArray& bytes, TextEncoding encoding);

// COMPOUND_TEXT: starts as ASCII with Latin-1 in the right half; follows the designations of
// 94- and 96-character sets (ESC ( F, ESC ) F, ESC - F), the 94^2 sets of Chinese, Japanese and
// Korean (ESC $ ( F, ESC $ ) F), extended segments that name their encoding (ESC % / 1 M L name STX)
// and UTF-8 (ESC % G ... ESC % @). Characters of a set it cannot decode become U+FFFD; controls other
// than tab and newline, and direction marks, are dropped.
QString decodeCompoundText(const QByteArray& bytes);

} // namespace platform::x11
