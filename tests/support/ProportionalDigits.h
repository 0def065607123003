#pragma once

// The program's font made one whose digits differ in width (Inter's own figures are proportional),
// for as long as the object lives: a test of equal-width digits then fails where they are not made
// equal. Build the views under test after it.

#include "support/BuildPaths.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

namespace testsupport {

class ProportionalDigits {
public:
    ProportionalDigits()
        : id_(QFontDatabase::addApplicationFont(testsupport::sourcePath(u"/src/markup/fonts/Inter-SemiBold.otf"))),
          before_(QApplication::font())
    {
        if (id_ >= 0)
            QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id_).front()));
    }
    ~ProportionalDigits()
    {
        QApplication::setFont(before_);
        QFontDatabase::removeApplicationFont(id_);
    }
    ProportionalDigits(const ProportionalDigits&) = delete;
    ProportionalDigits& operator=(const ProportionalDigits&) = delete;

    // The font is in place and its 1 is narrower than its 8.
    bool active() const
    {
        const QFontMetricsF m(QApplication::font());
        return id_ >= 0 && m.horizontalAdvance(QLatin1Char('1')) < m.horizontalAdvance(QLatin1Char('8'));
    }

private:
    int id_;
    QFont before_;
};

} // namespace testsupport
