/*
 * Reads the installed desktop entries, matches windows to them, and builds from both one
 * application record per process that owns a window. A scan fills one list of entries and several
 * lookup tables that hold indexes into that list, so list and tables are always rebuilt together.
 * Each rebuild raises a generation number, which goes along with every per-process lookup so that
 * matches made against an earlier reading can be told apart. Synthesis first refreshes the
 * entries, then groups windows by process, then resolves each process. Choosing an icon from a
 * window's raw icon data is separate and shares no state with the rest.
 */
#include "platform/x11/X11WindowsApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <set>
#include <utility>

namespace platform::x11 {

namespace {

// A larger file is skipped as a whole, not cut off.
constexpr qint64 maxDesktopFileBytes = 64 * 1024;
constexpr int maxDesktopFilesPerFolder = 20000;

// Resolves the backslash escapes of a desktop entry value in one pass from the left, so an escaped
// backslash cannot start a second escape: the four characters a\\s give a\s, not a backslash and a
// space. An unknown escape loses its backslash, and a lone backslash at the end stays.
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

// Must fold case the same way as scan() does for the keys of byFileName_, or lookups by class
// would miss.
QString lower(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toLower();
}

// The program an Exec line starts: its first argument, quoted or not, past `env` and the variables
// it sets.
QString programOf(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false, inWord = false;
    // Stops at 16 words, since only the first after the settings matters. A backslash escapes only
    // inside quotes. For env A=1 "/opt/my app/run" %U the words are env, A=1, /opt/my app/run and
    // %U, and the third is returned.
    for (qsizetype i = 0; i < exec.size() && words.size() < 16; ++i) {
        const QChar ch = exec[i];
        if (quoted) {
            if (ch == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec[++i];
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                word += ch;
        } else if (ch == QLatin1Char('"')) {
            // An opening quote starts a word by itself, so "" counts as an empty word, and a quote
            // in the middle of a word continues it.
            quoted = inWord = true;
        } else if (ch.isSpace()) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    // The last word has no space after it to close it; this also takes a word whose quote was
    // never closed.
    if (inWord)
        words.append(word);
    qsizetype first = 0;
    if (!words.isEmpty() && words[0] == QLatin1String("env"))
        for (first = 1; first < words.size() && words[first].contains(QLatin1Char('=')); ++first) {
        }
    // Empty when the line has no words, or nothing but env and settings.
    return first < words.size() ? words[first] : QString();
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& content, const QString& fileID, const QString& locale)
{
    // Name[lang_COUNTRY] beats Name[lang] beats Name.
    QString base = locale.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    // For de_DE.UTF-8@euro the modifier and then the encoding are cut, which leaves de_DE here and
    // de as the language. For plain de both are the same, and the first branch below takes the
    // name.
    const QByteArray full = base.toUtf8();
    const QByteArray language = base.section(QLatin1Char('_'), 0, 0).toUtf8();
    bool inGroup = false;
    QByteArray type;
    bool hidden = false;
    QString name, nameLanguage, nameFull, wmClass, icon, exec;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other group header switches reading off again, so the Name and Exec of a
            // [Desktop Action] group cannot replace those of the application.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines without an equals sign (-1) and lines with nothing before it (0).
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
        else if (key == "Exec")
            exec = unescape(value);
    }
    // A file without a Type is refused too, as type is then still empty.
    if (type != "Application" || hidden)
        return std::nullopt;
    DesktopEntry entry;
    entry.id = fileID;
    // A localised name that is present but empty falls through to the next choice.
    entry.name = !nameFull.isEmpty() ? nameFull : !nameLanguage.isEmpty() ? nameLanguage : name;
    entry.startupWMClass = wmClass;
    entry.icon = icon;
    // Exec carries two layers of escaping: the value's own, already undone by unescape(), and the
    // quoting of its arguments, undone here. Inside quotes, four backslashes in the file become
    // two and then one.
    entry.exec = programOf(exec);
    return entry;
}

// Folders that do not exist are listed as well, without a time, so that creating one later shows
// up as a change. The order is kept, because scan() gives earlier folders precedence.
std::vector<DesktopEntries::Folder> DesktopEntries::folders() const
{
    std::vector<Folder> folders;
    for (const QString& path : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QFileInfo info(path);
        folders.push_back({path, info.isDir() ? std::optional(info.lastModified()) : std::nullopt});
    }
    return folders;
}

// Expects the caller to hold mutex_, which is not recursive. The folder times are taken before the
// files are read: a change made during the scan then differs from the recorded time and is noticed
// by the next refresh().
void DesktopEntries::scanOnce()
{
    if (scanned_)
        return;
    folders_ = folders();
    scan();
}

bool DesktopEntries::changedSinceScan(const std::vector<Folder>& now) const
{
    // The comparison covers the number of folders too, so a longer or shorter list counts as
    // changed. With a scan at second 10.0, a folder changed at 9.4 is read again on the next
    // refresh(); once a scan starts more than a second after the change, the folder counts as
    // settled.
    const auto same = [](const Folder& a, const Folder& b) { return a.path == b.path && a.modified == b.modified; };
    if (!std::equal(now.begin(), now.end(), folders_.begin(), folders_.end(), same))
        return true;
    // A folder's time moves in steps of a few milliseconds: what changed it in the same step as the
    // scan may not show, so a folder changed about then is read once more.
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const Folder& f) { return f.modified && *f.modified >= scannedAt_.addSecs(-1); });
}

void DesktopEntries::refresh()
{
    std::lock_guard lock(mutex_);
    // A first reading has just taken the folder times, so there is nothing to compare them with.
    if (!scanned_) {
        scanOnce();
        return;
    }
    std::vector<Folder> now = folders();
    if (!changedSinceScan(now))
        return;
    folders_ = std::move(now);
    scan();
}

uint64_t DesktopEntries::generation()
{
    // Scans if that has not happened yet, so callers never see the initial 0.
    std::lock_guard lock(mutex_);
    scanOnce();
    return generation_;
}

// Remembers failures as well: a program that is not found is kept as an empty string and not
// searched for again until scan() clears the table.
QString DesktopEntries::programFile(const QString& exec)
{
    const auto kept = programFiles_.find(exec);
    if (kept != programFiles_.end())
        return kept->second;
    const QString found = QDir::isAbsolutePath(exec) ? exec : QStandardPaths::findExecutable(exec);
    const QString real = found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    programFiles_.emplace(exec, real);
    return real;
}

// With Exec naming editor and the window running /opt/editor/editor, the result is 2 if PATH finds
// a link to that file, and 1 if PATH finds a different file, such as a wrapper script. An Exec
// with an absolute path to some other file gives 0, even when the file names agree.
int DesktopEntries::startsProgram(const QString& exec, const QString& program, const QString& real)
{
    if (exec.isEmpty() || program.isEmpty())
        return 0;
    const QString found = programFile(exec);
    // Two paths that could not be resolved are both empty and must not count as the same file.
    if (!found.isEmpty() && !real.isEmpty() && found == real)
        return 2;
    return !QDir::isAbsolutePath(exec) && QFileInfo(program).fileName() == exec ? 1 : 0;
}

// Rebuilds everything from folders_, which the caller has set and whose mutex_ it holds. The
// tables hold positions in entries_, so none may outlive the list it was built for.
void DesktopEntries::scan()
{
    scanned_ = true;
    scannedAt_ = QDateTime::currentDateTimeUtc();
    ++generation_;
    entries_.clear();
    byID_.clear();
    byFileName_.clear();
    byWMClass_.clear();
    byProgramName_.clear();
    programFiles_.clear();
    const QString locale = QLocale::system().name();
    std::set<QString> seen;
    for (const Folder& listed : folders_) {
        const QString& folder = listed.path;
        if (!listed.modified)
            continue;
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                                                         QDir::Name);
        for (int i = 0; i < files.size() && i < maxDesktopFilesPerFolder; ++i) {
            const QString id = files[i].chopped(8);
            // The id is claimed before the file is opened or parsed. An entry marked Hidden in an
            // earlier folder therefore hides the same id in later folders, though it is not listed
            // itself.
            if (!seen.insert(id).second)
                continue;
            QFile file(folder + QLatin1Char('/') + files[i]);
            if (!file.open(QIODevice::ReadOnly) || file.size() > maxDesktopFileBytes)
                continue;
            auto entry = parseDesktopEntry(file.read(maxDesktopFileBytes), id, locale);
            if (!entry)
                continue;
            // The position the entry will take once appended. It is moved into the list last,
            // because the tables still read its fields.
            const size_t index = entries_.size();
            if (!entry->startupWMClass.isEmpty())
                byWMClass_.emplace(entry->startupWMClass, index);
            byID_.emplace(id, index);
            // Ids that differ only in case share this key, and emplace keeps the first, from the
            // folder with precedence. The multimaps keep equal keys in insertion order, hence in
            // precedence order too.
            byFileName_.emplace(id.toLower(), index);
            if (!entry->exec.isEmpty())
                byProgramName_.emplace(QFileInfo(entry->exec).fileName(), index);
            entries_.push_back(std::move(*entry));
        }
    }
}

// Tries the ids a window states, then its class, then its program, and returns a copy, since a
// later scan replaces the list once the lock is released.
std::optional<DesktopEntry> DesktopEntries::match(const WindowRecord& window, const QString& program)
{
    std::lock_guard lock(mutex_);
    scanOnce();
    // The window's program with its links resolved, once for all the entries that start it.
    std::optional<QString> real;
    // Resolving the program touches the file system, so it waits until some entry has to be
    // compared; a window that names its entry by id never needs it.
    const auto starts = [&](const QString& exec) {
        if (!real)
            real = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
        return startsProgram(exec, program, *real);
    };
    for (const QByteArray& named : {window.desktopFile, window.applicationID}) {
        QString id = QString::fromUtf8(named);
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (id.isEmpty())
            continue;
        // The exact id goes first, so that two ids differing only in case can still be told apart.
        if (const auto found = byID_.find(id); found != byID_.end())
            return entries_[found->second];
        if (const auto found = byFileName_.find(id.toLower()); found != byFileName_.end())
            return entries_[found->second];
    }
    // Collected in order of preference: StartupWMClass before file name, and within each the class
    // before the instance. An entry may appear twice, which does not affect the choice below.
    std::vector<size_t> claimants;
    for (const QByteArray& key : {window.className, window.instanceName}) {
        const auto [from, to] = byWMClass_.equal_range(QString::fromUtf8(key));
        for (auto it = from; it != to && !key.isEmpty(); ++it)
            claimants.push_back(it->second);
    }
    for (const QByteArray& key : {window.className, window.instanceName})
        if (const auto found = byFileName_.find(lower(key)); !key.isEmpty() && found != byFileName_.end())
            claimants.push_back(found->second);
    // Toolkits that give neither an id nor a class an entry claims (GTK 4 without a session bus): an
    // entry that starts the program, unless it claims windows of another class.
    if (claimants.empty()) {
        const auto [from, to] = byProgramName_.equal_range(QFileInfo(program).fileName());
        for (auto it = from; it != to && !program.isEmpty(); ++it) {
            const DesktopEntry& entry = entries_[it->second];
            if (entry.startupWMClass.isEmpty() && starts(entry.exec) > 0)
                claimants.push_back(it->second);
        }
    }
    // Starting at -1 lets an entry win on its class alone, with rank 0. Only a strictly higher
    // rank replaces the best, so ranks 0, 1, 1 choose the second claimant and ties go to the
    // earlier one.
    std::optional<size_t> best;
    int bestRank = -1;
    for (const size_t index : claimants) {
        const int rank = starts(entries_[index].exec);
        if (rank > bestRank) {
            best = index;
            bestRank = rank;
        }
    }
    if (!best)
        return std::nullopt;
    return entries_[*best];
}

// Looks up the exact id only, with no folding of case, and does not check the folders for changes.
QString DesktopEntries::iconName(const QString& id)
{
    std::lock_guard lock(mutex_);
    scanOnce();
    const auto found = byID_.find(id);
    return found == byID_.end() ? QString() : entries_[found->second].icon;
}

std::vector<RunningApplication> synthesiseApplications(const WindowSnapshot& s, const WindowAtoms& atoms,
                                                       DesktopEntries& entries)
{
    struct Owner {
        const WindowRecord* named = nullptr; // the window whose class names the application
        bool regular = false;
    };
    // Refreshed once per call and before the generation is read, so that the number belongs to the
    // entries matched below. No lock is held here, as match() takes it itself.
    entries.refresh();
    const uint64_t generation = entries.generation();
    ProcessApplications& processes = entries.processes();
    // Ordered by process id, which gives the result its order. The owners point into the
    // snapshot's windows, which must stay in place until the loop below is done.
    std::map<qint64, Owner> owners;
    for (const WindowRecord& w : s.windows) {
        if (!w.pid || isDesktopWindow(w, atoms))
            continue;
        Owner& owner = owners[*w.pid];
        // A managed window names its application better than a menu does.
        if (!owner.named || (w.managed && !owner.named->managed))
            owner.named = &w;
        // One normal or dialog window is enough to make the process regular, even if another
        // window names it.
        owner.regular = owner.regular || isNormalOrDialog(w, atoms);
    }
    std::set<qint64> pids;
    for (const auto& [pid, owner] : owners)
        pids.insert(pid);
    processes.keepOnly(pids);
    std::vector<RunningApplication> apps;
    for (const auto& [pid, owner] : owners) {
        RunningApplication app;
        app.processID = pid;
        const WindowRecord& w = *owner.named;
        const ProcessApplications::Process process = processes.process(pid);
        const auto match = [&](const QString& program) { return entries.match(w, program); };
        // The matcher is passed along to be called with a program path, and the generation marks
        // which reading of the entries the match belongs to.
        if (auto entry = processes.entry(pid, w, generation, match)) {
            app.bundleIdentifier = entry->id;
            if (!entry->name.isEmpty())
                app.localizedName = entry->name;
        } else {
            // Without an entry the WM_CLASS instance stands in as identifier; it is empty if the
            // window has none.
            app.bundleIdentifier = QString::fromUtf8(w.instanceName);
        }
        // Also reached when an entry was found but has no name.
        if (!app.localizedName) {
            const QByteArray name = !w.className.isEmpty() ? w.className : w.instanceName;
            if (!name.isEmpty())
                app.localizedName = QString::fromUtf8(name);
        }
        app.launchDate = process.launched;
        app.activationPolicy = owner.regular ? RunningApplication::ActivationPolicy::regular
                                             : RunningApplication::ActivationPolicy::accessory;
        app.isHidden = false;
        apps.push_back(std::move(app));
    }
    return apps;
}

// Walks the images by their own headers and keeps only the position and size of the best, so a
// single image is copied. With 64 wanted, sides of 48 and 80 are both 16 away, and 80 is taken.
std::optional<QImage> pickIcon(const std::vector<uint32_t>& data, int wanted, int maxSide)
{
    size_t bestAt = 0;
    int bestWidth = 0, bestHeight = 0;
    for (size_t at = 0; at + 2 <= data.size();) {
        const uint32_t w = data[at], h = data[at + 1];
        if (w == 0 || h == 0 || w > uint32_t(maxSide) || h > uint32_t(maxSide))
            break;
        const size_t pixels = size_t(w) * h;
        // The loop condition guarantees the two header words, so the subtraction cannot wrap.
        // Comparing with what is left keeps a header that promises more pixels than exist from
        // being read past the end.
        if (pixels > data.size() - at - 2)
            break;
        const int side = int(std::max(w, h));
        const int bestSide = std::max(bestWidth, bestHeight);
        // Nearest to the wanted size; on a tie the larger scales down better.
        if (bestSide == 0 || std::abs(side - wanted) < std::abs(bestSide - wanted)
            || (std::abs(side - wanted) == std::abs(bestSide - wanted) && side > bestSide)) {
            bestAt = at;
            bestWidth = int(w);
            bestHeight = int(h);
        }
        at += 2 + pixels;
    }
    // No complete image was found, which includes empty data.
    if (bestWidth == 0)
        return std::nullopt;
    QImage image(bestWidth, bestHeight, QImage::Format_ARGB32);
    // QImage is null when its memory could not be allocated.
    if (image.isNull())
        return std::nullopt;
    // Skips the width and height words. The rows are copied into the image's own memory, so the
    // result does not depend on data afterwards.
    const uint32_t* pixels = data.data() + bestAt + 2;
    for (int y = 0; y < bestHeight; ++y)
        std::copy_n(pixels + size_t(y) * bestWidth, bestWidth, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

} // namespace platform::x11
