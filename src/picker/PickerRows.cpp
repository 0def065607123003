/*
 * Derives what the list shows from the session and its filtered sources, changing neither.
 * buildRows groups the sources under headings, and rowIdentity reduces each row to a string whose
 * comparison reveals a change. fitPanel sizes the panel for the same sources, while footerState
 * picks the one state that footerHints turns into key hints.
 */
#include "picker/PickerRows.h"

#include "capture/CaptureSession.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace picker {

using capture::CaptureSource;
using Kind = capture::CaptureSource::Kind;

std::vector<PickerEntry> buildRows(const std::vector<CaptureSource>& filtered)
{
    static const std::pair<Kind, QString> groups[] = {{Kind::window, windowsHeading}, {Kind::display, displaysHeading}};
    std::vector<PickerEntry> rows;
    for (const auto& [kind, title] : groups) {
        bool headed = false;
        for (const CaptureSource& source : filtered) {
            if (source.kind != kind)
                continue;
            // The heading waits for the group's first source, so an empty group leaves none
            // behind. Sources keep their incoming order within a group.
            if (!headed) {
                rows.push_back({PickerEntry::Heading{title}});
                headed = true;
            }
            rows.push_back({source});
        }
    }
    return rows;
}

QString rowIdentity(const PickerEntry& entry)
{
    if (const CaptureSource* s = entry.source()) {
        // The separator keeps neighbouring fields apart: without it "ab" and "c" would give the
        // same identity as "a" and "bc". A missing hint and an empty one count as equal.
        const QChar unit(0x1F);
        return QStringList{s->id, s->title, s->detail, s->hint.value_or(QString()),
                           s->isCurrent ? QStringLiteral("true") : QStringLiteral("false")}
            .join(unit);
    }
    return QStringLiteral("header/") + std::get<PickerEntry::Heading>(entry.value).title;
}

QStringList rowIdentities(const std::vector<PickerEntry>& rows)
{
    QStringList ids;
    ids.reserve(qsizetype(rows.size()));
    for (const PickerEntry& row : rows)
        ids << rowIdentity(row);
    return ids;
}

// On a 1920 by 1080 screen starting at 0, the top is 72 and 984 is available. With the default
// header, 30 windows leave (984 - 102 - 24) / 30 = 28.6, so rows are 28 high and the panel 966.
PanelFit fitPanel(const QRectF& visible, const std::vector<CaptureSource>& filtered, qreal headerHeight,
                  qreal leastWidth)
{
    const auto n = qreal(filtered.size());
    const auto w = qreal(
        std::count_if(filtered.begin(), filtered.end(), [](const CaptureSource& s) { return s.kind == Kind::window; }));
    // The panel hangs from a little below the top of the screen and may reach 24 points above its bottom.
    const qreal top = visible.top() + std::min(0.08 * visible.height(), 72.0);
    const qreal available = std::max(visible.bottom() - top - 24, 1.0);
    // The screen's width less 24 wins over leastWidth: a 600 wide screen gives 576 even though 640
    // is wanted.
    const qreal width = std::min(std::max(visible.width() - 24, 1.0), std::max(640.0, leastWidth));
    const qreal headings = (w > 0 ? headingHeight : 0) + (n - w > 0 ? headingHeight : 0);
    const qreal chrome = headerHeight + 50;
    // An empty list takes the full 32, which also avoids dividing by zero. Forty windows would get
    // 21 each on the screen above, so the lower bound of 26 applies and the rows outgrow the
    // panel.
    const qreal rowHeight = n == 0 ? 32 : std::clamp(std::floor((available - chrome - headings) / n), 26.0, 32.0);
    // The available height is applied last, so on a short screen it overrides the minimum of 235.
    // Three windows need only 222 and get 235.
    const qreal height = std::min(std::max(chrome + headings + rowHeight * n, 235.0), available);
    return {QRectF(visible.center().x() - width / 2, top, width, height), rowHeight};
}

QString countText(const capture::CaptureSession& session, const std::vector<CaptureSource>& filtered)
{
    if (session.loading() || session.catalogueError())
        return {};
    // A search counts the filtered sources, displays included; without one, only windows among all
    // the session's sources are counted.
    if (!session.query().isEmpty())
        return filtered.size() == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(filtered.size());
    const auto windows = std::count_if(session.sources().begin(), session.sources().end(),
                                       [](const CaptureSource& s) { return s.kind == Kind::window; });
    return windows == 1 ? QStringLiteral("1 window") : QStringLiteral("%1 windows").arg(windows);
}

QString emptyMessage(const capture::CaptureSession& session, const std::vector<CaptureSource>& filtered)
{
    if (session.catalogueError() || !filtered.empty())
        return {};
    // Loading is tested before the query, so a search typed early is not told that nothing matches
    // while sources are still being found.
    if (session.loading())
        return QStringLiteral("Finding windows…");
    if (!session.query().isEmpty())
        return QStringLiteral("No windows match this search.");
    return {};
}

// The order of the tests is the precedence: a catalogue error hides a busy session, and a busy
// session hides a failed preview.
PickerFooter footerState(const capture::CaptureSession& session)
{
    if (session.catalogueError())
        return {PickerFooter::Kind::unavailable, {}};
    if (session.busy())
        return {PickerFooter::Kind::locked, {}};
    if (const auto* failed = std::get_if<capture::CaptureSession::Preview::Failed>(&session.preview().state))
        return {PickerFooter::Kind::failed, failed->message};
    return {PickerFooter::Kind::list, {}};
}

std::vector<FooterHint> footerHints(const PickerFooter& footer)
{
    const FooterHint select{{QStringLiteral("↑"), QStringLiteral("↓")}, QStringLiteral("Select")};
    const FooterHint close{{QStringLiteral("esc")}, QStringLiteral("Close")};
    switch (footer.kind) {
    case PickerFooter::Kind::list:
        return {select,
                {{QStringLiteral("↩")}, QStringLiteral("Capture")},
                {{QStringLiteral("Ctrl"), QStringLiteral("↩")}, QStringLiteral("Mark up")},
                {{QStringLiteral("space")}, QStringLiteral("Preview")},
                close};
    case PickerFooter::Kind::locked:
        return {{{}, QStringLiteral("Preparing your capture…")}, {{QStringLiteral("esc")}, QStringLiteral("Cancel")}};
    case PickerFooter::Kind::unavailable: return {close};
    case PickerFooter::Kind::failed: return {{{}, footer.failure}, select, close};
    }
    return {};
}

QString destinationText(const capture::CaptureFolder& folder)
{
    QString name = QStringLiteral("Pictures/Quillbox");
    if (folder.bookmark) {
        // Cleaning drops a trailing slash, so "/data/Shots/" yields "Shots" and not an empty name.
        // The root has no last part and, like a relative path, becomes "your folder".
        const QString path = QDir::cleanPath(*folder.bookmark);
        const QString last = path.section(QLatin1Char('/'), -1);
        name = QDir::isAbsolutePath(*folder.bookmark) && !last.isEmpty() ? last : QStringLiteral("your folder");
    }
    return QStringLiteral("Clipboard + ") + name;
}

QString peekCaption(const capture::CapturedFrame& frame, capture::CaptureFormat format)
{
    const CaptureSource& s = frame.source;
    // A window whose title equals its detail is named once, without the "·" pair.
    const QString name = s.kind == Kind::window && s.title != s.detail ? s.detail + QStringLiteral(" · ") + s.title
                                                                       : s.title;
    return name + QStringLiteral("   %1 × %2 ").arg(frame.image.width()).arg(frame.image.height())
           + capture::rawValue(format).toUpper();
}

} // namespace picker
