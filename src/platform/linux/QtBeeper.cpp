/*
 * Rings the bell by calling through to Qt's application class.
 */
#include "platform/linux/QtBeeper.h"

#include <QApplication>

namespace platform::linuxos {

void QtBeeper::beep()
{
    QApplication::beep();
}

} // namespace platform::linuxos
