#pragma once

// Where the tests find the tree and the programs they start. The build passes each as a path relative
// to the test program's own folder, so that no object file holds the tree's absolute path and a clone
// elsewhere takes its compiles from the compiler cache.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace testsupport {

inline QString besideThisProgram(const char* relative)
{
    static const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return QDir::cleanPath(folder + u'/' + QString::fromUtf8(relative));
}

#ifdef QUILLBOX_SOURCE_FROM_HERE
// The source tree; `sourcePath(u"/tests/x")` names a file in it.
inline QString sourcePath(QStringView within = {})
{
    QString path = besideThisProgram(QUILLBOX_SOURCE_FROM_HERE);
    path += within;
    return path;
}
#endif
#ifdef QUILLBOX_TEST_CLIENT_FROM_HERE
inline QString testClientProgram()
{
    return besideThisProgram(QUILLBOX_TEST_CLIENT_FROM_HERE);
}
#endif
#ifdef QUILLBOX_TEXTLINES_FROM_HERE
inline QString textLinesHelperProgram()
{
    return besideThisProgram(QUILLBOX_TEXTLINES_FROM_HERE);
}
#endif
#ifdef QUILLBOX_BINARY_FROM_HERE
inline QString quillboxProgram()
{
    return besideThisProgram(QUILLBOX_BINARY_FROM_HERE);
}
#endif

} // namespace testsupport
