/*
 * Builds the menu that sets a document's first number: a stepper with minus and plus, and below it
 * rows to continue an earlier numbering or go back to 1. A held step button steps at once and then
 * repeats by the clock until release, hiding or disabling ends the press. The buttons know nothing
 * of the editor; the menu gives them begin and step callbacks that do. The menu changes nothing on
 * screen itself after a click: the editor's changed signal leads to refresh, which reads the
 * document anew.
 */
#include "markup/window/FirstNumberMenu.h"

#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Plate.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "markup/MarkupEditor.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace markup {

namespace Palette = look::Palette;
using look::systemFont;

NumberStepButton::NumberStepButton(const QString& symbol, const QString& title, platform::Clock& clock, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), clock_(clock)
{
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(26, 26);
}

NumberStepButton::~NumberStepButton() = default;

// Left presses do not reach the base class, so they emit no clicked signal; the step callback does
// the work. Both callbacks have to be set before the first press. When begin returns nothing, the
// press is dropped before any state changes.
void NumberStepButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return QAbstractButton::mousePressEvent(event);
    const std::optional<MarkupHistory> live = begin();
    if (!live)
        return;
    // Down and pressed are set before the first step, because that step may disable the button,
    // and the endPress this causes has to find them set in order to clear them.
    setDown(true);
    press_.begin(*live);
    advance();
    repeatAfter(repeatDelay);
}

void NumberStepButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractButton::mouseReleaseEvent(event);
    endPress();
}

// A button hidden while held may get no release, so the press ends here and the number stops
// running.
void NumberStepButton::hideEvent(QHideEvent* event)
{
    endPress();
    QAbstractButton::hideEvent(event);
}

void NumberStepButton::changeEvent(QEvent* event)
{
    // A stepper that reached its limit stops repeating.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endPress();
    QAbstractButton::changeEvent(event);
}

void NumberStepButton::advance()
{
    if (press_.isPressed())
        step(press_);
}

// Each call waits once, and the callback starts the next wait, so the first can be longer than the
// rest. The step itself may have ended the press, yet a wait still follows it; the isPressed check
// makes that last callback do nothing and breaks the chain.
void NumberStepButton::repeatAfter(std::chrono::milliseconds wait)
{
    repeat_ = clock_.after(wait, this, [this] {
        if (!press_.isPressed())
            return;
        advance();
        repeatAfter(repeatInterval);
    });
}

// Shared by release, hide and disabling, so it can also run when no press is under way.
void NumberStepButton::endPress()
{
    repeat_.reset();
    press_.end();
    setDown(false);
}

void NumberStepButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    const QRectF face(0, 0, 26, 26);
    look::paintPlate(p, face, 7, Palette::white12().resolve(this), Palette::fill26().resolve(this));
    look::drawTemplate(p, look::symbolPath(symbol_), QRectF(8, 8, 10, 10), Palette::textPrimary().resolve(this));
}

FirstNumberRow::FirstNumberRow(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FirstNumberRow::setTexts(const QString& title, const QString& detail)
{
    title_ = title;
    detail_ = detail;
    setText(title);
    updateGeometry();
    update();
}

namespace {

// The room around a row's texts, in points.
constexpr int rowPadding = 9;
constexpr int menuWidth = 300;
constexpr int rowsInset = 5;

QFont titleFont()
{
    return systemFont(13, QFont::Medium);
}

QFont detailFont()
{
    return systemFont(11.5);
}

} // namespace

// The detail is cut to the row's present width: a row 290 wide leaves 272 for it between the
// paddings.
QString FirstNumberRow::shownDetail() const
{
    return QFontMetricsF(detailFont()).elidedText(detail_, Qt::ElideRight, width() - 2 * rowPadding);
}

// The width at which neither text is cut, used by the menu to decide whether to grow. A longest
// text of 280.4 gives 281 + 18 = 299.
int FirstNumberRow::wholeWidth() const
{
    const qreal text = std::max(QFontMetricsF(titleFont()).horizontalAdvance(title_),
                                QFontMetricsF(detailFont()).horizontalAdvance(detail_));
    return int(std::ceil(text)) + 2 * rowPadding;
}

// The width is the menu's usual 300 less its insets, so 290, whatever the texts need. With a title
// 16 high and a detail 14 high the height is 7 + 16 + 1 + 14 + 7 = 45; without a detail it is 30.
// paintEvent places the lines by the same 7 and 1, so change them together.
QSize FirstNumberRow::sizeHint() const
{
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    const qreal detailHeight = detail_.isEmpty() ? 0 : 1 + QFontMetricsF(detailFont()).height();
    return QSize(menuWidth - 2 * rowsInset, int(std::ceil(7 + titleHeight + detailHeight + 7)));
}

void FirstNumberRow::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FirstNumberRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FirstNumberRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_)
        look::paintPlate(p, rect(), 7, Palette::fill13().resolve(this), std::nullopt);
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    const QRectF text = QRectF(rect()).adjusted(rowPadding, 7, -rowPadding, -7);
    p.setFont(titleFont());
    p.setPen(Palette::textPrimary().resolve(this));
    p.drawText(QRectF(text.topLeft(), QSizeF(text.width(), titleHeight)), Qt::AlignLeft | Qt::AlignVCenter, title_);
    if (detail_.isEmpty())
        return;
    p.setFont(detailFont());
    p.setPen(Palette::textSecondary().resolve(this));
    const QRectF line(text.left(), text.top() + titleHeight + 1, text.width(), QFontMetricsF(detailFont()).height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shownDetail());
}

FirstNumberMenu::FirstNumberMenu(MarkupEditor& editor, platform::Clock& clock, QWidget* parent)
    : QWidget(parent), editor_(editor), clock_(clock)
{
    setFixedWidth(menuWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* stepper = new QWidget;
    stepper->setFixedHeight(58);
    auto* row = new QHBoxLayout(stepper);
    row->setContentsMargins(14, 0, 12, 0);
    row->setSpacing(9);
    auto* title = new LineLabel(QString(), systemFont(13, QFont::Medium), Palette::textPrimary(), Qt::ElideNone);
    title->setText(QStringLiteral("First number"));
    row->addWidget(title);
    row->addSpacing(12);
    row->addStretch(1);
    lower_ = new NumberStepButton(QStringLiteral("minus"), QStringLiteral("Lower the first number"), clock);
    raise_ = new NumberStepButton(QStringLiteral("plus"), QStringLiteral("Raise the first number"), clock);
    QFont numberFont = systemFont(16, QFont::DemiBold);
    number_ = new LineLabel(QString(), numberFont, Palette::textPrimary(), Qt::ElideNone);
    // Numbers up to 24 points wide leave the minus button where it is, so it does not move from
    // under the pointer while stepping.
    number_->setMinimumWidth(24);
    row->addWidget(lower_);
    row->addWidget(number_);
    row->addWidget(raise_);
    column->addWidget(stepper);

    divider_ = new look::Rule(Palette::fill12());
    column->addWidget(divider_);
    rows_ = new QWidget;
    auto* choices = new QVBoxLayout(rows_);
    choices->setContentsMargins(rowsInset, rowsInset, rowsInset, rowsInset);
    choices->setSpacing(0);
    continue_ = new FirstNumberRow;
    back_ = new FirstNumberRow;
    back_->setTexts(QStringLiteral("Back to 1"), {});
    choices->addWidget(continue_);
    choices->addWidget(back_);
    column->addWidget(rows_);

    for (auto [button, delta] : {std::pair{lower_, -1}, std::pair{raise_, +1}}) {
        // Taken before the first step, so the press starts from the history as it was until then.
        button->begin = [this] { return std::optional<MarkupHistory>(editor_.history()); };
        button->step = [this, delta](const NumberStepPress& press) { editor_.stepFirstNumber(delta, press); };
    }
    connect(continue_, &QAbstractButton::clicked, this, [this] { editor_.continueNumbering(); });
    connect(back_, &QAbstractButton::clicked, this, [this] {
        editor_.setFirstNumber(1);
        editor_.choices().setChoosingFirstNumber(false);
    });
    connect(&editor_, &MarkupEditor::changed, this, &FirstNumberMenu::refresh);
    // Fills in the first state, as no signal has come yet. It touches the labels, buttons and
    // rows, so it has to stay after their creation.
    refresh();
}

QString FirstNumberMenu::shownNumber() const
{
    return number_->text();
}

void FirstNumberMenu::refresh()
{
    const MarkupDocument& doc = editor_.document();
    const int first = doc.firstNumber;
    number_->setText(QString::number(first));
    // Disabling a held button here ends its press, which is how repeating stops at 1 or at the
    // document's upper limit.
    lower_->setEnabled(first > 1);
    raise_->setEnabled(first < doc.firstNumberLimit());
    // The offer's age is worked out now and then stays as shown until the editor's next change.
    const auto offer = editor_.continuationOffer(clock_.now());
    // The offer holds the number to go on with, so the last one used is one less: an offer of 8
    // reads "Continue from 8" and "ended on 7". Without an offer the old texts stay in the row,
    // which is hidden below.
    if (offer)
        continue_->setTexts(QStringLiteral("Continue from %1").arg(offer->number),
                            QStringLiteral("Last numbered capture, %1, ended on %2")
                                .arg(offer->age, QString::number(offer->number - 1)));
    continue_->setVisible(offer.has_value());
    back_->setVisible(first != 1);
    // With first number 1 and no offer both rows would be empty, so the divider and their
    // container go too and only the stepper is left.
    divider_->setVisible(offer.has_value() || first != 1);
    rows_->setVisible(offer.has_value() || first != 1);
    // Wider than its usual width when a desktop font needs it for the offer's detail to show whole.
    setFixedWidth(std::max(menuWidth, offer ? continue_->wholeWidth() + 2 * rowsInset : 0));
    // Comes last, since the height depends on which rows are visible and how wide the menu is.
    adjustSize();
}

} // namespace markup
