#include "platform/system/SystemServices.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    auto system = platform::SystemServices::open();
    if (!system) {
        QTextStream(stderr) << "Quillbox: " << system.error() << ".\n";
        return 1;
    }
    QTextStream(stdout) << "Quillbox: the window list is not built yet.\n";
    return 0;
}
