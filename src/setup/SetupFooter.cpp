/*
 * Paints the footer's progress dots and its underlined link, and gives each a size hint that
 * matches its painting. setPlan() reduces the plan to an index and a count, and the dots' size and
 * painting work from those alone. The link measures and draws its text in the same font.
 */
#include "setup/SetupFooter.h"

#include "look/TextBlock.h"
#include "setup/ScenePalette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace setup {

namespace {

constexpr qreal dot = 6;
constexpr qreal currentWidth = 22;
constexpr qreal spacing = 6;

QFont footerFont()
{
    QFont font = look::systemFont(12);
    font.setUnderline(true);
    return font;
}

} // namespace

ProgressDots::ProgressDots(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives the empty start a name too: without screens the label reads "Screen 1 of 1".
    setPlan({}, SetupScreen::welcome);
}

void ProgressDots::setPlan(const std::vector<SetupScreen>& plan, SetupScreen current)
{
    current_ = dotIndex(plan, current);
    count_ = int(plan.size());
    setAccessibleName(dotsLabel(plan, current));
    updateGeometry();
    update();
}

QSize ProgressDots::sizeHint() const
{
    // Without this case the formula below would give 22 - 12 = 10 for no dots at all.
    if (count_ == 0)
        return {0, int(dot)};
    // Four screens take 22 + 3 * (6 + 6) = 58.
    return {int(std::ceil(currentWidth + (count_ - 1) * (dot + spacing))), int(dot)};
}

void ProgressDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    qreal x = 0;
    const qreal y = (height() - dot) / 2;
    for (int i = 0; i < count_; ++i) {
        const qreal width = i == current_ ? currentWidth : dot;
        if (i == current_)
            p.setBrush(ScenePalette::accent().resolve(this));
        else
            p.setBrush(QColor::fromRgbF(1, 1, 1, i < current_ ? 0.6f : 0.3f));
        p.drawRoundedRect(QRectF(x, y, width, dot), dot / 2, dot / 2);
        // The current capsule is wider, so each place follows from the widths before it.
        x += width + spacing;
    }
}

SetupLink::SetupLink(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SetupLink::sizeHint() const
{
    const QFontMetricsF m(footerFont());
    return QSizeF(m.horizontalAdvance(text()) + 1, m.height()).toSize();
}

void SetupLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(footerFont());
    p.setPen(ScenePalette::secondaryText().resolve(this));
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace setup
