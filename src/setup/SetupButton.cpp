/*
 * Draws the guide's buttons and works out their size from the label. The style picks font and
 * padding; sizeHint() adds the padding, less any cut, to the label's width, and paintEvent() fills
 * whatever rectangle the layout then gives. Enabled and pressed state reach the picture through
 * faceOpacity().
 */
#include "setup/SetupButton.h"

#include "look/TextBlock.h"
#include "setup/ScenePalette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace setup {

QFont SetupButtonStyle::font() const
{
    if (primary)
        return look::systemFont(compact ? 14 : 15, QFont::DemiBold);
    return look::systemFont(14, QFont::Medium);
}

qreal SetupButtonStyle::horizontalPadding() const
{
    if (compact)
        return 14;
    return primary ? 24 : 16;
}

SetupButton::SetupButton(const QString& title, SetupButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // After setText(), which replaces the shortcut with the one its text defines, or with none.
    if (style.primary && !style.compact)
        setShortcut(Qt::Key_Return);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void SetupButton::setPaddingCut(qreal cut)
{
    // A cut beyond the padding would make the button narrower than its label: a main button holds
    // 24 a side, so a cut of 30 counts as 24.
    paddingCut_ = std::clamp<qreal>(cut, 0, style_.horizontalPadding());
    updateGeometry();
}

qreal SetupButton::faceOpacity() const
{
    // A disabled button does not dim further when pressed.
    if (!isEnabled())
        return SetupButtonStyle::disabledOpacity;
    return isDown() ? SetupButtonStyle::pressedOpacity : 1.0;
}

QSize SetupButton::sizeHint() const
{
    // Example: a compact label 100.2 wide with a cut of 3 needs 100.2 + 2 * (14 - 3) = 122.2,
    // rounded up to 123.
    const qreal width = QFontMetricsF(style_.font()).horizontalAdvance(text())
                        + 2 * (style_.horizontalPadding() - paddingCut_);
    return {int(std::ceil(width)), int(SetupButtonStyle::height)};
}

void SetupButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(faceOpacity());
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = SetupButtonStyle::radius;
    if (style_.primary) {
        p.setPen(Qt::NoPen);
        p.setBrush(ScenePalette::accent().resolve(this));
    } else {
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3f), 1));
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.06f));
    }
    p.drawRoundedRect(face, r, r);
    p.setFont(style_.font());
    p.setPen((style_.primary ? ScenePalette::ink() : ScenePalette::text()).resolve(this));
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace setup
