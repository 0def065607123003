/*
 * Lays out and paints the hint pill as one row of elements: paw, title, separator, then key caps
 * with their labels. The stage alone decides the texts, and items() turns them into positions that
 * both sizeHint() and paintEvent() use, so the measured width and the drawn row agree. The paw is
 * a child widget that setStage() places; the rest is drawn here. After a change of stage the owner
 * has to read sizeHint() again and set the new geometry.
 */
#include "area/AreaHint.h"

#include "look/Palette.h"
#include "look/PawMark.h"
#include "look/Plate.h"
#include "look/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace area {

using namespace look;

namespace {

constexpr double pillHeight = 38;
constexpr double itemSpacing = 13;
constexpr double leftMargin = 13;
constexpr double rightMargin = 14;
constexpr double pawSize = 15;

// The fonts are made at first use and then kept, as items() measures with them at each size query
// and each repaint.
const QFont& titleFont()
{
    static const QFont font = systemFont(13, QFont::Medium);
    return font;
}
const QFont& capFont()
{
    static const QFont font = systemFont(11, QFont::Medium);
    return font;
}
const QFont& keyLabelFont()
{
    static const QFont font = systemFont(12);
    return font;
}

QString titleOf(AreaStage stage)
{
    return stage == AreaStage::waiting ? QStringLiteral("Drag over what you want to capture")
                                       : QStringLiteral("Release to copy");
}

std::vector<std::pair<QString, QString>> keysOf(AreaStage stage)
{
    // The order here is the order on screen. The fine stage shows three keys, Ctrl, arrows and
    // esc; the other two show two each.
    std::vector<std::pair<QString, QString>> keys;
    if (stage == AreaStage::waiting)
        keys.emplace_back(QStringLiteral("Z"), QStringLiteral("Loupe"));
    else
        keys.emplace_back(QStringLiteral("Ctrl"), QStringLiteral("Hold to mark up"));
    if (stage == AreaStage::fine)
        keys.emplace_back(QStringLiteral("arrows"), QStringLiteral("1 px"));
    keys.emplace_back(QStringLiteral("esc"), QStringLiteral("Cancel"));
    return keys;
}

double capWidth(const QString& key)
{
    // Five points of room on each side of the text, but at least 20 wide, so a one-letter cap
    // stays as wide as it is high.
    return std::max(20.0, std::ceil(QFontMetricsF(capFont()).horizontalAdvance(key)) + 10);
}

double textWidth(const QFont& font, const QString& text)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

} // namespace

// One element of the row, from its left edge.
struct AreaHint::Item {
    enum Kind { paw, title, separator, key } kind;
    double x;
    // For a key this covers the cap, a gap of 5 and the label; capWidth holds the cap's share.
    double width;
    QString text;  // title, or the key cap's text
    QString label; // beside a key cap
    double capWidth = 0;
};

AreaHint::AreaHint(AreaStage stage, QWidget* parent) : QWidget(parent), stage_(stage), paw_(new PawMark(pawSize, this))
{
    // The mouse goes through to the canvas below, so a drag can start on the pill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setStage(stage);
}

void AreaHint::setStage(AreaStage stage)
{
    stage_ = stage;
    // Assistive technologies get the whole row as one sentence, so the name has to change with the
    // stage.
    setAccessibleName(texts().join(QLatin1Char(' ')));
    const QSize pawHint = paw_->sizeHint();
    // Centred in the pill's height: a paw 15 high gives 11.5, rounded to 12.
    paw_->setGeometry(int(leftMargin), int(std::round((pillHeight - pawHint.height()) / 2)), pawHint.width(),
                      pawHint.height());
    updateGeometry();
    update();
}

QStringList AreaHint::texts() const
{
    QStringList texts{titleOf(stage_)};
    for (const auto& [key, label] : keysOf(stage_))
        texts << key << label;
    return texts;
}

std::vector<AreaHint::Item> AreaHint::items() const
{
    std::vector<Item> row;
    double x = leftMargin;
    // x runs along the row's right end. The spacing goes before each element but the first, so
    // none is left over at the end: a paw 15 wide covers 13 to 28 and the title starts at 41.
    const auto add = [&](Item item) {
        if (!row.empty())
            x += itemSpacing;
        item.x = x;
        x += item.width;
        row.push_back(std::move(item));
    };
    add({Item::paw, 0, double(paw_->sizeHint().width()), {}, {}});
    add({Item::title, 0, textWidth(titleFont(), titleOf(stage_)), titleOf(stage_), {}});
    add({Item::separator, 0, 1, {}, {}});
    for (const auto& [key, label] : keysOf(stage_)) {
        const double cap = capWidth(key);
        add({Item::key, 0, cap + 5 + textWidth(keyLabelFont(), label), key, label, cap});
    }
    return row;
}

QSize AreaHint::sizeHint() const
{
    const auto row = items();
    // The row is never empty, since items() adds the paw, title and separator at every stage, so
    // back() is valid.
    return QSize(int(std::ceil(row.back().x + row.back().width + rightMargin)), int(pillHeight));
}

void AreaHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto dark = ColorScheme::dark;
    QColor fill = Palette::windowBackground().resolve(dark);
    fill.setAlphaF(0.86f);
    paintPlate(painter, rect(), 13, fill, Palette::glassBorder().resolve(dark));

    const double middle = pillHeight / 2;
    for (const Item& item : items()) {
        switch (item.kind) {
        case Item::paw: break; // its own child view
        case Item::title:
            painter.setFont(titleFont());
            painter.setPen(Palette::textPrimary().resolve(dark));
            // The extra point of width leaves some slack beyond the measured text.
            painter.drawText(QRectF(item.x, 0, item.width + 1, pillHeight), Qt::AlignLeft | Qt::AlignVCenter, item.text);
            break;
        case Item::separator:
            painter.fillRect(QRectF(item.x, middle - 8, 1, 16), Palette::fill12().resolve(dark));
            break;
        case Item::key: {
            const QRectF cap(item.x, middle - 10, item.capWidth, 20);
            paintPlate(painter, cap, 5, Palette::white12().resolve(dark), Palette::fill26().resolve(dark));
            painter.setFont(capFont());
            painter.setPen(Palette::textPrimary().resolve(dark));
            painter.drawText(cap, Qt::AlignCenter, item.text);
            painter.setFont(keyLabelFont());
            painter.setPen(Palette::textSecondary().resolve(dark));
            // What remains of the element after the cap and its gap of 5, plus a point of slack as
            // for the title.
            painter.drawText(QRectF(cap.right() + 5, 0, item.width - item.capWidth - 5 + 1, pillHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, item.label);
            break;
        }
        }
    }
}

} // namespace area
