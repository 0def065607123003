#include "settings/PreferencesView.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "prefs/HotKeys.h"
#include "prefs/PasteAccess.h"
#include "prefs/Preferences.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "settings/CapturePane.h"
#include "settings/GeneralPane.h"
#include "settings/OutputPane.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPalette.h"
#include "settings/SettingsRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace settings {

namespace Palette = look::Palette;
using look::systemFont;

namespace {

constexpr int entryHeight = 36;
constexpr qreal tileSize = 24;

// The window manager draws the title bar and its buttons above the view, so the band the sidebar
// would keep free for them is left out; its first entry lines up with the pane's title instead.
constexpr int sidebarTop = 24;

// The detail column's insets, the space under the pane's title and the least space above the warning line.
constexpr QMargins detailMargins(28, 24, 28, 20);
constexpr int titleGap = 16;
constexpr int warningGap = 12;
// What a window manager's title bar and frame take of the screen's height, at most.
constexpr int windowFrameAllowance = 48;

// One pane in the sidebar: its tile and title on a rounded face that is filled while selected.
class SidebarEntry final : public QAbstractButton {
public:
    SidebarEntry(SettingsPane pane, QWidget* parent) : QAbstractButton(parent), pane_(pane)
    {
        setText(title(pane));
        setCheckable(true);
        setFixedHeight(entryHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override { return {sidebarWidth(), entryHeight}; }

protected:
    // A checkable button would also uncheck itself; the view alone decides what is selected.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::fill09().resolve(this));
            p.drawRoundedRect(QRectF(rect()), 9, 9);
        }
        const QRectF tile(8, (height() - tileSize) / 2, tileSize, tileSize);
        paintPaneTile(p, tile, pane_);
        p.setFont(systemFont(13.5, isChecked() ? QFont::DemiBold : QFont::Medium));
        p.setPen(Palette::textPrimary().resolve(this));
        const QRectF text = QRectF(rect()).adjusted(tile.right() + 10, 0, -8, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(this->text(), Qt::ElideRight, int(text.width())));
    }

private:
    static int sidebarWidth() { return PreferencesView::sidebarWidth - 20; }
    SettingsPane pane_;
};

// The sidebar's deep background with its rule along the trailing edge.
class Sidebar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::backgroundDeep().resolve(this));
        p.fillRect(QRect(width() - 1, 0, 1, height()), Palette::fill09().resolve(this));
    }
};

// The program's icon at 28 by 28.
class IconView final : public QWidget {
public:
    IconView(const QIcon& icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (icon_.isNull())
            return;
        QPainter p(this);
        icon_.paint(&p, rect());
    }

private:
    QIcon icon_;
};

// The detail column: the pane background, and while a settings row records, a click on the
// background ends that recording.
class DetailColumn final : public QWidget {
public:
    DetailColumn(prefs::HotKeys& model, QWidget* parent) : QWidget(parent), model_(model) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), SettingsPalette::paneBackground().resolve(this));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && model_.recordingRow()) {
            model_.endRecording(*model_.recording());
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    prefs::HotKeys& model_;
};

} // namespace

void paintPaneTile(QPainter& painter, const QRectF& rect, SettingsPane pane)
{
    const PaneTileLook look = tileLook(pane);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgb(look.top));
    gradient.setColorAt(1, QColor::fromRgb(look.bottom));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 7, 7);
    painter.fillPath(shape, gradient);
    // The symbol at 11.5 points: its box is about that tall.
    const qreal side = 11.5;
    const QRectF symbol(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    look::drawTemplate(painter, look::symbolPath(look.symbol), symbol, Qt::white);
    painter.restore();
}

PreferencesView::PreferencesView(const SettingsModel& model, capture::ScreenRecordingPermission& screenPermission,
                                 const QString& versionText, const QIcon& icon, QWidget* parent)
    : QWidget(parent), model_(model), screenPermission_(screenPermission), versionText_(versionText)
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeSidebar(icon));

    detail_ = new DetailColumn(model_.hotkeys, this);
    auto* column = new QVBoxLayout(detail_);
    detailBox_ = column;
    column->setContentsMargins(detailMargins);
    column->setSpacing(0);
    paneTitle_ = new LineLabel(QString(), systemFont(21, QFont::DemiBold), Palette::textPrimary(), Qt::ElideRight,
                               detail_);
    paneTitle_->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(paneTitle_);
    column->addSpacing(titleGap);
    contentBox_ = new QVBoxLayout;
    contentBox_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(contentBox_);
    column->addSpacerItem(new QSpacerItem(0, warningGap, QSizePolicy::Minimum, QSizePolicy::Expanding));
    warningLine_ = new QLabel(detail_);
    warningLine_->setTextFormat(Qt::PlainText);
    warningLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warningLine_->setWordWrap(true);
    warningLine_->setFont(systemFont(12));
    warningLine_->setContentsMargins(4, 0, 0, 0);
    warningLine_->hide();
    column->addWidget(warningLine_);
    root->addWidget(detail_, 1);

    setFixedWidth(fixedWidth);
    setMinimumHeight(minimumHeight);
    makeGeneralPane();
    buildPane();
    recolour();

    const auto repaint = [this] { update(); };
    using prefs::Preferences;
    connect(&model_.prefs, &Preferences::formatChanged, this, repaint);
    connect(&model_.prefs, &Preferences::folderChanged, this, repaint);
    for (auto changed :
         {&Preferences::confirmationChanged, &Preferences::pasteIntoOriginChanged, &Preferences::atLoginChanged})
        connect(&model_.prefs, changed, this, repaint);
    connect(&model_.prefs, &Preferences::notePositionChanged, this, repaint);
    connect(&model_.pasteAccess, &prefs::PasteAccess::allowedChanged, this, repaint);
    connect(&model_.hotkeys, &prefs::HotKeys::changed, this, repaint);
    connect(&model_.usage, &services::UsageReporter::enabledChanged, this, repaint);
    connect(&model_.updates, &services::UpdateService::automaticallyChecksChanged, this, repaint);
    connect(&model_.updates, &services::UpdateService::automaticallyDownloadsChanged, this, repaint);
    if (const auto* appearance = look::installedAppearance())
        connect(appearance, &platform::Appearance::changed, this, &PreferencesView::recolour);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshPermissions();
    });
}

QWidget* PreferencesView::makeSidebar(const QIcon& icon)
{
    auto* sidebar = new Sidebar(this);
    sidebar->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    // The trailing rule takes the last point.
    column->setContentsMargins(10, sidebarTop, 10 + 1, 12);
    column->setSpacing(2);
    for (SettingsPane pane : allSettingsPanes) {
        auto* entry = new SidebarEntry(pane, sidebar);
        connect(entry, &QAbstractButton::clicked, this, [this, pane] { selectPane(pane); });
        column->addWidget(entry);
        entries_[pane] = entry;
    }
    column->addStretch(1);
    column->addWidget(new look::Rule(Palette::fill09(), sidebar));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 11, 0, 0);
    footer->setSpacing(9);
    footer->addWidget(new IconView(icon, sidebar), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addWidget(new LineLabel(QStringLiteral("Quillbox"), systemFont(12.5, QFont::DemiBold),
                                   Palette::textPrimary(), Qt::ElideRight, sidebar));
    auto* version = new LineLabel(QStringLiteral("Version ") + versionText_, systemFont(11), Palette::textSecondary(),
                                  Qt::ElideRight, sidebar);
    version->setObjectName(QStringLiteral("version"));
    lines->addWidget(version);
    footer->addLayout(lines, 1);
    column->addLayout(footer);
    return sidebar;
}

QSize PreferencesView::sizeHint() const
{
    // Every pane whole, as far as the screen the window opens on leaves room beside the window
    // manager's frame; on a smaller screen the General pane scrolls.
    const int chrome = detailMargins.top() + paneTitle_->sizeHint().height() + titleGap + warningGap
                       + detailMargins.bottom();
    // The General pane is the tallest; measured at the width it is shown at, whichever pane shows.
    const int paneWidth = fixedWidth - sidebarWidth - detailMargins.left() - detailMargins.right();
    const int paneHeight = general_->hasHeightForWidth() ? general_->heightForWidth(paneWidth)
                                                         : general_->sizeHint().height();
    int height = std::max(QWidget::sizeHint().height(), chrome + paneHeight);
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        height = std::min(height, screen->availableGeometry().height() - windowFrameAllowance);
    return {fixedWidth, std::max(minimumHeight, height)};
}

void PreferencesView::selectPane(SettingsPane pane)
{
    setWarning(QString());
    if (pane == pane_ && content_)
        return;
    pane_ = pane;
    buildPane();
    // Built while the window is away, the pane is first really shown when the window opens.
    if (pane_ == SettingsPane::general && isVisible())
        markUsageExplained();
}

void PreferencesView::markUsageExplained()
{
    if (!model_.usage.explained())
        model_.usage.markExplained();
}

void PreferencesView::setWarning(const QString& text)
{
    warning_ = text;
    warningLine_->setText(text);
    warningLine_->setVisible(!text.isEmpty());
}

void PreferencesView::makeGeneralPane()
{
    auto* scroll = new QScrollArea(detail_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    const auto warn = [this](const QString& text) { setWarning(text); };
    general_ = new GeneralPane(model_, versionText_, {warn, [this] { restartSetup(); }, [this] { writeToOzry(); }});
    general_->setAutoFillBackground(false);
    scroll->setWidget(general_);
    scroll->hide();
    generalScroll_ = scroll;
}

void PreferencesView::buildPane()
{
    // The Capture and Output panes go away whole, so that whatever they were doing (a recording row)
    // ends with them. The General pane holds nothing of the kind: it is built once, with the view,
    // so that the window takes its height before it first shows, and is only set aside.
    if (content_ == generalScroll_) {
        contentBox_->removeWidget(generalScroll_);
        generalScroll_->hide();
    } else {
        delete content_;
    }
    content_ = nullptr;
    generalPane_ = nullptr;
    const auto warn = [this](const QString& text) { setWarning(text); };
    switch (pane_) {
    case SettingsPane::output: content_ = new OutputPane(model_.prefs); break;
    case SettingsPane::general:
        // Shown again from its top, as a pane built anew would be.
        generalScroll_->verticalScrollBar()->setValue(0);
        generalScroll_->show();
        content_ = generalScroll_;
        generalPane_ = general_;
        break;
    case SettingsPane::capture:
        content_ = new CapturePane(model_, screenPermission_, warn, [this] { screenAccess(); });
        break;
    }
    contentBox_->addWidget(content_);
    // The General pane scrolls in all the height there is; the others take what they need.
    detailBox_->setStretchFactor(contentBox_, pane_ == SettingsPane::general ? 1 : 0);
    paneTitle_->setText(title(pane_));
    for (auto& [p, entry] : entries_)
        entry->setChecked(p == pane_);
    update();
}

void PreferencesView::refreshPermissions()
{
    screenPermission_.refresh();
    // Writing an equal value would announce a change that did not happen.
    const bool allowed = model_.pasteAccess.allowedNow();
    if (allowed != model_.pasteAccess.allowed())
        model_.pasteAccess.setAllowed(allowed);
}

void PreferencesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshPermissions();
    // Opening the window on the pane shows it; the window system mapping it again (after it was
    // minimised) does not.
    if (!event->spontaneous() && pane_ == SettingsPane::general)
        markUsageExplained();
}

void PreferencesView::styleScrollBar(QScrollBar* bar)
{
    // The style's own bar is white on a pale track in a light palette: a thin grey face of ours on
    // the pane's background shows that there is more below.
    bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                                      "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                                      " min-height: 32px; }"
                                      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                                      " { background: transparent; }")
                           .arg(Palette::textTertiary().resolve(this).name()));
}

void PreferencesView::recolour()
{
    styleScrollBar(generalScroll_->verticalScrollBar());
    QPalette palette = warningLine_->palette();
    palette.setColor(QPalette::WindowText, Palette::danger().resolve(this));
    warningLine_->setPalette(palette);
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

} // namespace settings
