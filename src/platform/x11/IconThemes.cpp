/*
 * Builds, on the first lookup by plain name, an in-memory list of themes with their icon files,
 * then answers lookups from it. scan() walks the chosen theme and its parents depth first and puts
 * hicolor last; scanTheme() turns each index.theme into folders with a range of sizes and a map
 * from icon name to path. find() goes through that list in order, so an earlier theme wins over a
 * better size in a later one, and falls back to the pixmaps folders on disk.
 */
#include "platform/x11/IconThemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

namespace platform::x11 {

namespace {

constexpr qint64 maxIndexBytes = 1024 * 1024;
// Depth starts at 0, so a chain can be nine themes long.
constexpr int maxInheritance = 8;
constexpr int maxFilesPerFolder = 20000;
// The order is the preference in the pixmaps folders. Each is four characters long, which the
// chopped(4) in scanTheme() relies on.
const QString extensions[] = {QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};

// The groups of an index.theme, each a map of its keys.
std::map<QString, std::map<QString, QString>> readIndex(const QString& path)
{
    std::map<QString, std::map<QString, QString>> groups;
    QFile file(path);
    // An index that is too large counts as empty: its theme then has no folders and no parents.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxIndexBytes)
        return groups;
    // Stays valid while more groups are added, since std::map does not move its elements.
    std::map<QString, QString>* group = nullptr;
    for (const QByteArray& raw : file.read(maxIndexBytes).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = &groups[QString::fromUtf8(line.mid(1, line.size() - 2))];
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Keys before the first group header are dropped, as are lines with nothing before the
        // '='; a repeated key keeps its last value.
        if (group && eq > 0)
            (*group)[QString::fromUtf8(line.left(eq).trimmed())] = QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return groups;
}

int number(const std::map<QString, QString>& keys, const char* key, int fallback)
{
    const auto it = keys.find(QString::fromLatin1(key));
    bool ok = false;
    // ok stays false for a missing key, so missing and non-numeric values both end in the
    // fallback.
    const int value = it == keys.end() ? fallback : it->second.toInt(&ok);
    return ok ? value : fallback;
}

QString value(const std::map<QString, QString>& keys, const char* key)
{
    const auto it = keys.find(QString::fromLatin1(key));
    return it == keys.end() ? QString() : it->second;
}

} // namespace

IconThemes::IconThemes(QString theme, std::vector<QString> bases, std::vector<QString> pixmaps)
    : theme_(std::move(theme)), bases_(std::move(bases)), pixmaps_(std::move(pixmaps))
{
}

void IconThemes::scan()
{
    if (bases_.empty()) {
        bases_.push_back(QDir::homePath() + QStringLiteral("/.icons"));
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            bases_.push_back(data + QStringLiteral("/icons"));
    }
    // Shared by both walks, so that hicolor is not read twice when it is the chosen theme itself.
    std::vector<QString> seen;
    if (!theme_.isEmpty())
        scanTheme(theme_, seen, 0);
    scanTheme(QStringLiteral("hicolor"), seen, 0);
}

void IconThemes::scanTheme(const QString& name, std::vector<QString>& seen, int depth)
{
    if (depth > maxInheritance || name.isEmpty() || name.contains(QLatin1Char('/'))
        || std::find(seen.begin(), seen.end(), name) != seen.end())
        return;
    // Recorded before the parents are visited, so themes that inherit each other end the
    // recursion.
    seen.push_back(name);
    std::map<QString, std::map<QString, QString>> index;
    // The first base with an index describes the theme; its icon files are still gathered from
    // every base below.
    for (const QString& base : bases_) {
        const QString path = base + QLatin1Char('/') + name + QStringLiteral("/index.theme");
        if (QFileInfo::exists(path)) {
            index = readIndex(path);
            break;
        }
    }
    // Creates an empty group when the index has none, which leaves both lists below empty.
    const auto& head = index[QStringLiteral("Icon Theme")];
    Theme theme;
    for (const QString& dir : value(head, "Directories").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto group = index.find(dir.trimmed());
        if (group == index.end() || number(group->second, "Scale", 1) != 1)
            continue;
        // Without a Context the folder's name decides: "48x48/apps" is taken, "48x48/actions" is
        // not.
        const QString context = value(group->second, "Context");
        // Only application icons are ever asked for.
        if (context.isEmpty() ? !dir.contains(QStringLiteral("apps")) : context != QStringLiteral("Applications"))
            continue;
        Folder folder;
        folder.size = number(group->second, "Size", 0);
        const QString type = value(group->second, "Type");
        if (type == QStringLiteral("Fixed")) {
            folder.minSize = folder.maxSize = folder.size;
        } else if (type == QStringLiteral("Scalable")) {
            folder.minSize = number(group->second, "MinSize", folder.size);
            folder.maxSize = number(group->second, "MaxSize", folder.size);
        } else {
            // Also taken when Type is missing or unknown. Size 48 with the default threshold
            // serves 46 to 50.
            const int threshold = number(group->second, "Threshold", 2);
            folder.minSize = folder.size - threshold;
            folder.maxSize = folder.size + threshold;
        }
        // The file limit applies to each base separately; names past it are left out.
        for (const QString& base : bases_) {
            const QDir files(base + QLatin1Char('/') + name + QLatin1Char('/') + dir.trimmed());
            const QStringList list = files.entryList(
                {QStringLiteral("*.png"), QStringLiteral("*.svg"), QStringLiteral("*.xpm")},
                QDir::Files | QDir::Readable, QDir::Name);
            // By name, so png comes before svg before xpm; the first base wins.
            for (qsizetype i = 0; i < list.size() && i < maxFilesPerFolder; ++i)
                folder.files.emplace(list[i].chopped(4), files.filePath(list[i]));
        }
        if (!folder.files.empty())
            theme.folders.push_back(std::move(folder));
    }
    // Added before its parents, which gives the lookup order: if A inherits B and C, and B
    // inherits D, the chain is A, B, D, C. A parent named hicolor is skipped here because scan()
    // adds it at the end.
    chain_.push_back(std::move(theme));
    for (const QString& parent : value(head, "Inherits").split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (parent.trimmed() != QStringLiteral("hicolor"))
            scanTheme(parent.trimmed(), seen, depth + 1);
}

QString IconThemes::find(const QString& rawName, int size)
{
    // An absolute path needs no scan, and the size is ignored.
    if (rawName.startsWith(QLatin1Char('/')))
        return QFileInfo(rawName).isFile() ? rawName : QString();
    if (rawName.isEmpty() || rawName.contains(QLatin1Char('/')) || rawName.startsWith(QLatin1Char('.')))
        return {};
    // Concurrent first callers wait here until the scan is done. The chain is not changed
    // afterwards, so the reads below take no lock.
    std::call_once(scanned_, [this] { scan(); });
    // The maps are keyed without extension, so "firefox.png" has to become "firefox" to be found.
    QString name = rawName;
    for (const QString& e : extensions)
        if (name.endsWith(e))
            name.chop(e.size());

    for (const Theme& theme : chain_) {
        QString best;
        int bestDistance = std::numeric_limits<int>::max();
        for (const Folder& folder : theme.folders) {
            const auto file = folder.files.find(name);
            if (file == folder.files.end())
                continue;
            // Zero inside the folder's range, else the gap to its nearer end: for 46 to 50, size
            // 32 gives 14 and size 60 gives 10.
            const int distance = size < folder.minSize   ? folder.minSize - size
                                 : size > folder.maxSize ? size - folder.maxSize
                                                         : 0;
            if (distance == 0)
                return file->second;
            // Strictly less, so on a tie the folder listed first in the index wins.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = file->second;
            }
        }
        if (!best.isEmpty())
            return best;
    }
    // These files carry no size information, so the first that exists is taken.
    for (const QString& folder : pixmaps_)
        for (const QString& e : extensions)
            if (const QString path = folder + QLatin1Char('/') + name + e; QFileInfo(path).isFile())
                return path;
    return {};
}

} // namespace platform::x11
