#include "shell/AboutView.h"

#include "shell/StatusIcon.h"
#include "shell/look/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace shell {

namespace {

QLabel* text(QWidget* parent, const QString& content, qreal size, QFont::Weight weight, const look::DynamicColor& color)
{
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(parent));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

AboutView::AboutView(const QString& version, const QString& build, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(28, 48, 28, 28);
    auto* icon = new QLabel(this);
    if (const auto picture = footprintImage(168, StatusIcon::footprintResource)) {
        QImage image = *picture;
        image.setDevicePixelRatio(2);
        icon->setPixmap(QPixmap::fromImage(image));
    }
    icon->setFixedSize(84, 84);
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(text(this, QStringLiteral("Quillbox"), 20, QFont::DemiBold, look::Palette::textPrimary()));
    QLabel* versionLine = text(this, QStringLiteral("Version %1 (%2)").arg(version, build), 11, QFont::Normal,
                               look::Palette::textSecondary());
    versionLine->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(versionLine);
    layout->addSpacing(10);
    layout->addWidget(text(this, QStringLiteral("Window capture for Linux"), 13, QFont::Normal, look::Palette::textPrimary()));
    setFixedWidth(320);
}

} // namespace shell
