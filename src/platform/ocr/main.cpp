// quillbox-textlines: the program's text lines, found in a process of their own. The engine and
// the libraries it loads stay out of the program, and what they hold goes when this process ends.
// Reads one picture on standard input, writes its lines on standard output (TextLinesWire.h).

#include "platform/ocr/TesseractTextLineFinder.h"
#include "platform/ocr/TextLinesWire.h"

#include <unistd.h>

int main()
{
    using namespace std::chrono_literals;
    // Before anything may load OpenMP.
    const platform::ocr::TesseractTextLineFinder finder;
    const auto read = platform::ocr::readPicture(STDIN_FILENO, std::chrono::steady_clock::now() + 30s);
    if (!read)
        return 2;
    const QList<QRect> lines = finder.findLines(read->picture, read->scale);
    return platform::ocr::writeLines(STDOUT_FILENO, lines, std::chrono::steady_clock::now() + 30s) ? 0 : 3;
}
