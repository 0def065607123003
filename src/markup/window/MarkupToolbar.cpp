/*
 * Builds a row of tool buttons, tool options and history buttons, and keeps it in step with a
 * MarkupEditor. Clicks write to the editor or its choices; refresh(), connected to the editor's
 * changed signal, reads the state back and sets looks, visibility and the popover. Whether the
 * popover is open is held in the editor's choices: the button toggles it, refresh() shows or hides
 * the window, and closing the window clears it. Since refresh() touches nearly every widget, the
 * constructor runs it last.
 */
#include "markup/window/MarkupToolbar.h"

#include "look/KeyFace.h"
#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Plate.h"
#include "look/TextBlock.h"
#include "markup/MarkupEditor.h"
#include "markup/render/MarkStyle.h"
#include "markup/window/BarFaces.h"
#include "markup/window/FirstNumberMenu.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace markup {

namespace Palette = look::Palette;
using look::systemFont;

namespace {

// The order here is the order of the buttons in the row.
constexpr MarkTool allTools[] = {MarkTool::number, MarkTool::arrow, MarkTool::box, MarkTool::highlight,
                                 MarkTool::text,   MarkTool::blur,  MarkTool::crop};
constexpr MarkColor allColors[] = {MarkColor::orange, MarkColor::red, MarkColor::blue, MarkColor::green};

QString capitalised(const QString& raw)
{
    return raw.left(1).toUpper() + raw.mid(1);
}

// A painted backing behind a group of buttons.
class Backing final : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The plate is 38 high and centred: in a widget 42 high, (42 - 38) / 2 leaves 2 free above
        // and below.
        look::paintPlate(p, QRectF(rect()).adjusted(0, (height() - 38) / 2.0, 0, -(height() - 38) / 2.0), 9,
                         Palette::white12().resolve(this), std::nullopt);
    }
};

// The popover of the first-number button: a click outside closes it (and is not passed on when it
// lands on the button, whose own click would open it again); Esc closes it too.
class Popover final : public QWidget {
public:
    Popover(QWidget* anchor, std::function<void()> closed)
        : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor), closed_(std::move(closed))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A popup also receives presses outside itself, with positions relative to its own corner.
        // The attribute is set anew for each such press, so one on the anchor is swallowed while
        // one elsewhere is still replayed to the widget under it. This must come before the base
        // handler, which closes the popup.
        if (!rect().contains(event->position().toPoint())) {
            const QPoint onAnchor = anchor_->mapFromGlobal(event->globalPosition().toPoint());
            setAttribute(Qt::WA_NoMouseReplay, anchor_->rect().contains(onAnchor));
        }
        QWidget::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // Every way of closing ends here, whether by Esc, an outside click or hide() from the
        // toolbar, so the callback is needed in this one place.
        closed_();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        look::paintPlate(p, rect(), 10, Palette::windowBackground().resolve(this), Palette::fill26().resolve(this));
    }

private:
    QWidget* anchor_;
    std::function<void()> closed_;
};

} // namespace

ColorSwatch::ColorSwatch(MarkColor color, QWidget* parent) : QAbstractButton(parent), color_(color)
{
    setFixedSize(26, 26);
    setFocusPolicy(Qt::NoFocus);
    const QString name = capitalised(rawValue(color));
    setToolTip(name);
    setAccessibleName(name);
    // paintEvent() draws no text; the name serves only as the button's text property.
    setText(name);
}

void ColorSwatch::setCurrent(bool current)
{
    if (current_ == current)
        return;
    current_ = current;
    update();
}

bool ColorSwatch::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    // Only the circle of radius 13 around the centre (13, 13) takes clicks. The corner (0, 0)
    // gives 169 + 169 = 338, more than 169, and is refused; (4, 13) gives 81 and is accepted.
    return d.x() * d.x() + d.y() * d.y() <= 13.0 * 13.0;
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(markFill(color_));
    p.drawEllipse(QRectF(4, 4, 18, 18));
    if (current_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Palette::textPrimary().resolve(this), 2));
        // The pen is 2 wide, so the ring covers the outermost 2 pixels of the 26 and leaves a gap
        // of 2 before the disc, which starts at 4.
        p.drawEllipse(QRectF(1, 1, 24, 24));
    }
}

QString MarkupToolbar::title(MarkTool tool)
{
    switch (tool) {
    case MarkTool::number: return QStringLiteral("Number");
    case MarkTool::arrow: return QStringLiteral("Arrow");
    case MarkTool::box: return QStringLiteral("Box");
    case MarkTool::highlight: return QStringLiteral("Highlight");
    case MarkTool::text: return QStringLiteral("Text");
    case MarkTool::blur: return QStringLiteral("Blur");
    case MarkTool::crop: return QStringLiteral("Crop");
    }
    // Reached only by a value that matches no case; the title is then a null string.
    return {};
}

QString MarkupToolbar::symbol(MarkTool tool)
{
    switch (tool) {
    case MarkTool::number: return QStringLiteral("1.circle");
    case MarkTool::arrow: return QStringLiteral("arrow.up.right");
    case MarkTool::box: return QStringLiteral("rectangle");
    case MarkTool::highlight: return QStringLiteral("highlighter");
    case MarkTool::text: return QStringLiteral("textformat");
    case MarkTool::blur: return QStringLiteral("eye.slash");
    case MarkTool::crop: return QStringLiteral("crop");
    }
    return {};
}

QString MarkupToolbar::helpText(MarkTool tool)
{
    // The digit is the enumerator's own value, so renumbering MarkTool changes the tooltips.
    return title(tool) + QStringLiteral(" (") + QString::number(int(tool)) + QStringLiteral(")");
}

MarkupToolbar::MarkupToolbar(MarkupEditor& editor, platform::Clock& clock, QWidget* parent)
    : QWidget(parent), editor_(editor), clock_(clock)
{
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(2);

    addToolButtons(row);

    row->addSpacing(8);
    auto* divider = new look::Rule(Palette::fill12());
    divider->setFixedSize(1, 22);
    row->addWidget(divider);
    row->addSpacing(8);

    // The options of all tools sit in the row side by side; showOptions() hides those that the
    // current tool does not use.
    row->addWidget(buildSwatchRow());
    row->addWidget(buildFirstNumberSlot());
    row->addWidget(buildBlurChoice());

    hint_ = new LineLabel(QString(), systemFont(12), Palette::textSecondary(), Qt::ElideRight);
    hint_->setContentsMargins(10, 0, 10, 0);
    // No stretch of its own: beside the trailing stretch it would get only half of the room it needs.
    row->addWidget(hint_);

    reset_ = new BarButton;
    reset_->setSelected(true);
    reset_->setPieces({textPiece(QStringLiteral("Reset"))});
    row->addWidget(reset_);
    connect(reset_, &QAbstractButton::clicked, this, [this] { editor_.setCrop(std::nullopt); });

    row->addStretch(1);
    row->addSpacing(8);
    addHistoryButtons(row);
    // Needs firstNumber_, which is the popover's parent and anchor, and must precede refresh(),
    // which reads popup_.
    buildFirstNumberPopup();

    connect(&editor_, &MarkupEditor::changed, this, &MarkupToolbar::refresh);
    refresh();
}

void MarkupToolbar::addToolButtons(QHBoxLayout* row)
{
    for (const MarkTool tool : allTools) {
        auto* button = new BarButton;
        button->setToolTip(helpText(tool));
        button->setAccessibleName(title(tool));
        tools_.insert(tool, button);
        row->addWidget(button);
        // The click does not select the button itself; refresh() does so from the editor's current
        // tool.
        connect(button, &QAbstractButton::clicked, this, [this, tool] { editor_.choices().setTool(tool); });
    }
}

QWidget* MarkupToolbar::buildSwatchRow()
{
    swatchRow_ = new QWidget;
    auto* chips = new QHBoxLayout(swatchRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(1);
    for (const MarkColor color : allColors) {
        auto* chip = new ColorSwatch(color);
        swatches_.insert(color, chip);
        chips->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, color] { editor_.setColor(color); });
    }
    return swatchRow_;
}

QWidget* MarkupToolbar::buildFirstNumberSlot()
{
    firstNumberSlot_ = new QWidget;
    auto* slot = new QHBoxLayout(firstNumberSlot_);
    slot->setContentsMargins(6, 0, 0, 0);
    firstNumber_ = new BarButton;
    firstNumber_->setQuiet(true);
    slot->addWidget(firstNumber_);
    // A toggle, which is why the popover swallows the press that closes it over this button: a
    // replayed click would find the choice already cleared and set it again.
    connect(firstNumber_, &QAbstractButton::clicked, this,
            [this] { editor_.choices().setChoosingFirstNumber(!editor_.choices().choosingFirstNumber()); });
    return firstNumberSlot_;
}

// Blur or Cover, for the blur tool.
QWidget* MarkupToolbar::buildBlurChoice()
{
    blurChoice_ = new Backing;
    auto* pair = new QHBoxLayout(blurChoice_);
    pair->setContentsMargins(2, 2, 2, 2);
    pair->setSpacing(2);
    blur_ = new BarButton;
    cover_ = new BarButton;
    blur_->setPieces({textPiece(QStringLiteral("Blur"))});
    cover_->setPieces({textPiece(QStringLiteral("Cover"))});
    pair->addWidget(blur_);
    pair->addWidget(cover_);
    connect(blur_, &QAbstractButton::clicked, this, [this] { editor_.setCover(false); });
    connect(cover_, &QAbstractButton::clicked, this, [this] { editor_.setCover(true); });
    return blurChoice_;
}

void MarkupToolbar::addHistoryButtons(QHBoxLayout* row)
{
    undo_ = new BarButton;
    redo_ = new BarButton;
    undo_->setPieces({symbolPiece(QStringLiteral("arrow.uturn.backward"), 18, &Palette::textSecondary())});
    redo_->setPieces({symbolPiece(QStringLiteral("arrow.uturn.forward"), 18, &Palette::textSecondary())});
    const QString undoKeys = look::KeyFace::hint(Qt::ControlModifier, QStringLiteral("Z"));
    const QString redoKeys = look::KeyFace::hint(Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Z"));
    // The explicit QString makes each pair hold finished text, even where + yields a builder that
    // merely refers to its parts.
    for (auto [button, help] : {std::pair{undo_, QString(QStringLiteral("Undo (") + undoKeys + QLatin1Char(')'))},
                                std::pair{redo_, QString(QStringLiteral("Redo (") + redoKeys + QLatin1Char(')'))}}) {
        button->setToolTip(help);
        button->setAccessibleName(help);
        row->addWidget(button);
    }
    connect(undo_, &QAbstractButton::clicked, this, [this] { editor_.undo(); });
    connect(redo_, &QAbstractButton::clicked, this, [this] { editor_.redo(); });
}

void MarkupToolbar::buildFirstNumberPopup()
{
    // Clearing the choice on close keeps the editor in agreement with the window; otherwise the
    // next refresh() would open the popover again.
    popup_ = new Popover(firstNumber_, [this] { editor_.choices().setChoosingFirstNumber(false); });
    auto* popupLayout = new QVBoxLayout(popup_);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(new FirstNumberMenu(editor_, clock_));
}

MarkupToolbar::~MarkupToolbar() = default;

void MarkupToolbar::hideEvent(QHideEvent* event)
{
    // The popover is a window of its own, so hiding the toolbar does not hide it. Its callback
    // also clears the choice, so it does not reappear with the toolbar.
    popup_->hide();
    QWidget::hideEvent(event);
}

void MarkupToolbar::refresh()
{
    const MarkTool current = editor_.choices().tool();
    for (auto it = tools_.cbegin(); it != tools_.cend(); ++it) {
        const bool on = it.key() == current;
        it.value()->setSelected(on);
        // The pieces are set again on each refresh because the symbol's colour depends on whether
        // the tool is current.
        it.value()->setPieces(
            {symbolPiece(symbol(it.key()), 18, on ? &Palette::accentText() : &Palette::textSecondary()),
             textPiece(title(it.key()), BarButton::labelFont(), 7)});
    }
    for (auto it = swatches_.cbegin(); it != swatches_.cend(); ++it)
        it.value()->setCurrent(it.key() == editor_.choices().color());

    const MarkupDocument& doc = editor_.document();
    showOptions(current, doc.crop.has_value());
    blur_->setSelected(!editor_.choices().cover());
    cover_->setSelected(editor_.choices().cover());

    QFont numberFont = BarButton::labelFont();
    numberFont.setWeight(QFont::DemiBold);
    firstNumber_->setPieces({textPiece(QStringLiteral("Start at")),
                             textPiece(QString::number(doc.firstNumber), numberFont, 4),
                             symbolPiece(QStringLiteral("chevron.down"), 8, &Palette::textSecondary(), 8, 4 + 2)});
    // Any start other than 1 keeps the button highlighted after the popover has closed: 4 stays
    // marked, 1 is marked only while choosing.
    firstNumber_->setSelected(doc.firstNumber != 1 || editor_.choices().choosingFirstNumber());
    const auto offer = editor_.continuationOffer(clock_.now());
    firstNumber_->setToolTip(offer ? QStringLiteral("First number · Continue from %1").arg(offer->number)
                                   : QStringLiteral("First number"));
    firstNumber_->setAccessibleName(QStringLiteral("First number, %1").arg(doc.firstNumber));

    undo_->setEnabled(!editor_.history().past.isEmpty());
    redo_->setEnabled(!editor_.history().future.isEmpty());

    // All three conditions must hold. During construction the toolbar is not visible yet, so the
    // first refresh() cannot open the popover. Switching to another tool closes it, and that also
    // clears the choice.
    const bool choosing = editor_.choices().choosingFirstNumber() && current == MarkTool::number && isVisible();
    // Acts only when the wanted and the present state differ, so an open popover is not placed
    // again on every change of the editor.
    if (choosing && !popup_->isVisible())
        placePopup();
    else if (!choosing && popup_->isVisible())
        popup_->hide();
}

void MarkupToolbar::showOptions(MarkTool tool, bool withReset)
{
    // Number, arrow, box, highlight and text take a colour; blur and crop do not.
    swatchRow_->setVisible(tool != MarkTool::blur && tool != MarkTool::crop);
    firstNumberSlot_->setVisible(tool == MarkTool::number);
    blurChoice_->setVisible(tool == MarkTool::blur);
    hint_->setVisible(tool == MarkTool::blur || tool == MarkTool::crop);
    // For tools other than blur and crop this sets the crop text too, but the label is hidden
    // then.
    hint_->setText(tool == MarkTool::blur ? QStringLiteral("Click a line of text or drag an area")
                                          : QStringLiteral("Drag on the picture to keep one part"));
    reset_->setVisible(tool == MarkTool::crop && withReset);
}

int MarkupToolbar::wholeWidth()
{
    int widest = 0;
    // These three are enough: arrow, box, highlight and text show only the swatches, which number
    // shows along with its own slot. Passing true counts Reset even when there is no crop. If the
    // row came to 700, 760 and 740, the result would be 760.
    for (const MarkTool tool : {MarkTool::number, MarkTool::blur, MarkTool::crop}) {
        showOptions(tool, true);
        // The layout caches its size hint, so it is dropped before each measurement.
        layout()->invalidate();
        widest = std::max(widest, layout()->sizeHint().width());
    }
    // Measuring changed which options are visible; this brings back those of the editor's current
    // tool.
    refresh();
    layout()->invalidate();
    return widest;
}

void MarkupToolbar::placePopup()
{
    // The size must be settled first, as the position depends on the width. Global coordinates are
    // needed because the popover is a window. With a button 100 wide and a popover 200 wide, the
    // left edge lands at 50 - 100 = -50 from the button's, so both share a centre line.
    popup_->adjustSize();
    const QPoint below = firstNumber_->mapToGlobal(QPoint(firstNumber_->width() / 2, firstNumber_->height()));
    popup_->move(below - QPoint(popup_->width() / 2, 0));
    popup_->show();
}

} // namespace markup
