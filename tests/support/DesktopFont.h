#pragma once

// The desktop's own font for the program's texts, for as long as the object lives: DejaVu Sans,
// the family a Debian desktop gives for sans-serif and the one the program gets there. Build the
// views under test after it.

#include <QApplication>
#include <QFontInfo>

namespace testsupport {

class DesktopFont {
public:
    DesktopFont() : before_(QApplication::font()) { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"))); }
    ~DesktopFont() { QApplication::setFont(before_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

    // The font is installed and in place.
    bool active() const { return QFontInfo(QApplication::font()).family() == QStringLiteral("DejaVu Sans"); }

private:
    QFont before_;
};

} // namespace testsupport
