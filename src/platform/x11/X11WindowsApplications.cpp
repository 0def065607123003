#include "platform/x11/X11WindowsApplications.h"

#include "platform/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <set>

namespace platform::x11 {

namespace {

constexpr qint64 maxDesktopFileBytes = 64 * 1024;
constexpr int maxDesktopFilesPerFolder = 20000;

QString unescape(const QByteArray& raw)
{
    QString value = QString::fromUtf8(raw);
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next; break;
        }
    }
    return out;
}

QString lower(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toLower();
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& content, const QString& fileID, const QString& locale)
{
    // Name[lang_COUNTRY] beats Name[lang] beats Name.
    QString base = locale.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    const QByteArray full = base.toUtf8();
    const QByteArray language = base.section(QLatin1Char('_'), 0, 0).toUtf8();
    bool inGroup = false;
    QByteArray type;
    bool hidden = false;
    QString name, nameLanguage, nameFull, wmClass, icon;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "Type")
            type = value;
        else if (key == "Hidden")
            hidden = value == "true";
        else if (key == "Name")
            name = unescape(value);
        else if (!full.isEmpty() && key == "Name[" + full + "]")
            nameFull = unescape(value);
        else if (!language.isEmpty() && key == "Name[" + language + "]")
            nameLanguage = unescape(value);
        else if (key == "StartupWMClass")
            wmClass = unescape(value);
        else if (key == "Icon")
            icon = unescape(value);
    }
    if (type != "Application" || hidden)
        return std::nullopt;
    DesktopEntry entry;
    entry.id = fileID;
    entry.name = !nameFull.isEmpty() ? nameFull : !nameLanguage.isEmpty() ? nameLanguage : name;
    entry.startupWMClass = wmClass;
    entry.icon = icon;
    return entry;
}

void DesktopEntries::scan()
{
    const QString locale = QLocale::system().name();
    std::set<QString> seen;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                                                         QDir::Name);
        for (int i = 0; i < files.size() && i < maxDesktopFilesPerFolder; ++i) {
            const QString id = files[i].chopped(8);
            if (!seen.insert(id).second)
                continue;
            QFile file(folder + QLatin1Char('/') + files[i]);
            if (!file.open(QIODevice::ReadOnly) || file.size() > maxDesktopFileBytes)
                continue;
            auto entry = parseDesktopEntry(file.read(maxDesktopFileBytes), id, locale);
            if (!entry)
                continue;
            if (!entry->startupWMClass.isEmpty())
                byWMClass_.emplace(entry->startupWMClass, *entry);
            byFileName_.emplace(id.toLower(), *entry);
            if (!entry->icon.isEmpty())
                iconByID_.emplace(id, entry->icon);
        }
    }
}

std::optional<DesktopEntry> DesktopEntries::match(const QByteArray& className, const QByteArray& instanceName)
{
    std::call_once(scanned_, [this] { scan(); });
    for (const QByteArray& key : {className, instanceName}) {
        if (key.isEmpty())
            continue;
        if (auto found = byWMClass_.find(QString::fromUtf8(key)); found != byWMClass_.end())
            return found->second;
    }
    for (const QByteArray& key : {className, instanceName}) {
        if (key.isEmpty())
            continue;
        if (auto found = byFileName_.find(lower(key)); found != byFileName_.end())
            return found->second;
    }
    return std::nullopt;
}

QString DesktopEntries::iconName(const QString& id)
{
    std::call_once(scanned_, [this] { scan(); });
    const auto found = iconByID_.find(id);
    return found == iconByID_.end() ? QString() : found->second;
}

std::vector<RunningApplication> synthesiseApplications(const WindowSnapshot& s, const WindowAtoms& atoms,
                                                       DesktopEntries& entries)
{
    struct Owner {
        const WindowRecord* named = nullptr; // the window whose class names the application
        bool regular = false;
    };
    std::map<qint64, Owner> owners;
    for (const WindowRecord& w : s.windows) {
        if (!w.pid || isDesktopWindow(w, atoms))
            continue;
        Owner& owner = owners[*w.pid];
        // A managed window names its application better than a menu does.
        if (!owner.named || (w.managed && !owner.named->managed))
            owner.named = &w;
        owner.regular = owner.regular || isNormalOrDialog(w, atoms);
    }
    std::vector<RunningApplication> apps;
    for (const auto& [pid, owner] : owners) {
        RunningApplication app;
        app.processID = pid;
        const WindowRecord& w = *owner.named;
        if (auto entry = entries.match(w.className, w.instanceName)) {
            app.bundleIdentifier = entry->id;
            if (!entry->name.isEmpty())
                app.localizedName = entry->name;
        } else {
            app.bundleIdentifier = QString::fromUtf8(w.instanceName);
        }
        if (!app.localizedName) {
            const QByteArray name = !w.className.isEmpty() ? w.className : w.instanceName;
            if (!name.isEmpty())
                app.localizedName = QString::fromUtf8(name);
        }
        app.launchDate = processLaunchTime(pid);
        app.activationPolicy = owner.regular ? RunningApplication::ActivationPolicy::regular
                                             : RunningApplication::ActivationPolicy::accessory;
        app.isHidden = false;
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<QImage> pickIcon(const std::vector<uint32_t>& data, int wanted, int maxSide)
{
    size_t bestAt = 0;
    int bestWidth = 0, bestHeight = 0;
    for (size_t at = 0; at + 2 <= data.size();) {
        const uint32_t w = data[at], h = data[at + 1];
        if (w == 0 || h == 0 || w > uint32_t(maxSide) || h > uint32_t(maxSide))
            break;
        const size_t pixels = size_t(w) * h;
        if (pixels > data.size() - at - 2)
            break;
        const int side = int(std::max(w, h));
        const int bestSide = std::max(bestWidth, bestHeight);
        // Nearest to the wanted size; on a tie the larger scales down better.
        if (bestSide == 0 || std::abs(side - wanted) < std::abs(bestSide - wanted) ||
            (std::abs(side - wanted) == std::abs(bestSide - wanted) && side > bestSide)) {
            bestAt = at;
            bestWidth = int(w);
            bestHeight = int(h);
        }
        at += 2 + pixels;
    }
    if (bestWidth == 0)
        return std::nullopt;
    QImage image(bestWidth, bestHeight, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    const uint32_t* pixels = data.data() + bestAt + 2;
    for (int y = 0; y < bestHeight; ++y)
        std::copy_n(pixels + size_t(y) * bestWidth, bestWidth, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

} // namespace platform::x11
