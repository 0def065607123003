#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace capture {
class CaptureSession;
}

// What the window list shows of the capture session, as plain values: its rows and their
// identities, the panel's size, the count, the empty message, the footer and the destination line.
namespace picker {

// One row of the list: a group heading or a source.
struct PickerEntry {
    struct Heading {
        QString title;
    };
    std::variant<Heading, capture::CaptureSource> value;

    bool isHeading() const { return std::holds_alternative<Heading>(value); }
    const capture::CaptureSource* source() const { return std::get_if<capture::CaptureSource>(&value); }
};

inline const QString windowsHeading = QStringLiteral("Windows");
inline const QString displaysHeading = QStringLiteral("Displays");
inline constexpr qreal headingHeight = 24;
inline constexpr qreal searchRowHeight = 52;

// Windows, then displays, each group under its heading; other kinds are not listed.
std::vector<PickerEntry> buildRows(const std::vector<capture::CaptureSource>& filtered);
// A row's identity: when none of them changes, the list keeps its rows as they are.
QString rowIdentity(const PickerEntry& entry);
QStringList rowIdentities(const std::vector<PickerEntry>& rows);

// Where the panel stands on a screen (top-left coordinates) and how high its source rows are.
struct PanelFit {
    QRectF frame;
    qreal rowHeight = 32;
};
// `leastWidth` is what the footer needs beyond the usual 640 points, where the screen has room.
PanelFit fitPanel(const QRectF& visible, const std::vector<capture::CaptureSource>& filtered,
                  qreal headerHeight = searchRowHeight, qreal leastWidth = 640);

// The count at the right of the search row.
QString countText(const capture::CaptureSession& session, const std::vector<capture::CaptureSource>& filtered);
// The message centred over an empty list; empty when there is nothing to say.
QString emptyMessage(const capture::CaptureSession& session, const std::vector<capture::CaptureSource>& filtered);

// The footer's states.
struct PickerFooter {
    enum class Kind { failed, list, locked, unavailable };
    Kind kind = Kind::list;
    QString failure; // the failed preview's text

    bool operator==(const PickerFooter&) const = default;
};
PickerFooter footerState(const capture::CaptureSession& session);

// One key hint of the footer: the key caps, then the label. A hint without caps is a message.
struct FooterHint {
    QStringList glyphs;
    QString label;
    bool operator==(const FooterHint&) const = default;
};
std::vector<FooterHint> footerHints(const PickerFooter& footer);

// "Clipboard + " and the folder's name; "your folder" when the kept location is not a usable path.
QString destinationText(const capture::CaptureFolder& folder);

// The peek's caption: application and title, pixel size and output format.
QString peekCaption(const capture::CapturedFrame& frame, capture::CaptureFormat format);

} // namespace picker
