/*
 * Builds the content once, in the constructor, as one column of horizontally centred labels in a
 * widget 320 pixels wide: the icon, then three texts made by the text() helper, each with its own
 * font and a colour resolved at that moment.
 */
#include "shell/AboutView.h"

#include "look/Palette.h"
#include "look/TextBlock.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace shell {

namespace {

// The colour is resolved against the parent, because the new label has no look of its own yet, and
// is stored in the label's own palette.
QLabel* text(QWidget* parent, const QString& content, const QFont& font, const look::DynamicColor& color)
{
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(parent));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

AboutView::AboutView(const QString& version, const QString& build, const QIcon& icon, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(28, 48, 28, 28);
    auto* iconView = new QLabel(this);
    iconView->setObjectName(QStringLiteral("icon"));
    iconView->setFixedSize(84, 84);
    // Without an icon the label stays empty but keeps its fixed 84 by 84, so the lines below it do
    // not move up.
    if (!icon.isNull())
        iconView->setPixmap(icon.pixmap(QSize(84, 84), devicePixelRatioF()));
    layout->addWidget(iconView, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(
        text(this, QStringLiteral("Quillbox"), look::systemFont(20, QFont::DemiBold), look::Palette::textPrimary()));
    QFont monospaced = look::systemFont(11);
    monospaced.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    monospaced.setStyleHint(QFont::Monospace);
    monospaced.setFixedPitch(true);
    // Both values go in with one arg() call, so a "%2" inside the version text is not replaced by
    // the build: "1.4" and "212" give "Version 1.4 (212)".
    QLabel* versionLine = text(this, QStringLiteral("Version %1 (%2)").arg(version, build), monospaced,
                               look::Palette::textSecondary());
    versionLine->setObjectName(QStringLiteral("version"));
    layout->addWidget(versionLine);
    layout->addSpacing(10);
    layout->addWidget(
        text(this, QStringLiteral("Window capture for Linux"), look::systemFont(13), look::Palette::textPrimary()));
    setFixedWidth(320);
}

} // namespace shell
