#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    QTextStream(stdout) << "Quillbox: the window list is not built yet.\n";
    return 0;
}
