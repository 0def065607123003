/*
 * Provides an information button and the card its panel shows. The button wraps an InfoControl and
 * hands it a function that builds a new UsageInfo, so the card's texts and widgets are created
 * when that function is called, not along with the button. The card fills one column from top to
 * bottom, so the order of the calls in the constructors is the order on screen.
 */
#include "look/UsageInfoButton.h"

#include "look/InfoControl.h"
#include "look/Palette.h"
#include "look/Plate.h"
#include "look/TextBlock.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace look {

InfoCard::InfoCard(const QString& title, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(320);
    // Installed as the card's own layout, so the blocks and rules created without a parent become
    // the card's children once added, and are deleted with it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 16, 18, 14);
    // No automatic spacing: the gaps between items are the ones added by hand, which keeps the 12
    // around a rule exact.
    column_->setSpacing(0);
    column_->addWidget(new TextBlock(title, systemFont(13.5, QFont::DemiBold), Palette::textPrimary()));
    column_->addSpacing(12);
}

void InfoCard::addLines(std::span<const std::pair<QString, QString>> lines)
{
    // Has no parent until addLayout below takes it in; only then do its widgets belong to the
    // card.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Of the 320, the margins take 36, the labels 52 and the gap 12, which leaves 220 for the text
    // to wrap in.
    grid->setColumnMinimumWidth(0, 52);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [name, text] : lines) {
        auto* label = new TextBlock(name, systemFont(12.5, QFont::Medium), Palette::textSecondary());
        label->setFixedWidth(52);
        // Top alignment keeps the label level with the first line when the text beside it wraps.
        grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeading);
        grid->addWidget(new TextBlock(text, systemFont(12.5), Palette::textPrimary(), 2), row, 1, Qt::AlignTop);
        ++row;
    }
    column_->addLayout(grid);
}

void InfoCard::addRule()
{
    column_->addSpacing(12);
    column_->addWidget(new Rule(Palette::fill12()));
    column_->addSpacing(12);
}

void InfoCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The corners outside the 12-point curve are left unpainted.
    paintPlate(p, QRectF(rect()), 12, Palette::surface().resolve(this), Palette::border().resolve(this));
}

UsageInfo::UsageInfo(bool showsWhereToChange, QWidget* parent)
    : InfoCard(title, parent), showsWhereToChange_(showsWhereToChange)
{
    QVBoxLayout* column = this->column();

    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Sent"),
         QStringLiteral("A random install ID, the app version, a status word and how many captures you have made.")},
        {QStringLiteral("When"), QStringLiteral("Once a day, and once more with an update for your first capture.")},
        {QStringLiteral("Never"), QStringLiteral("Screenshots, window titles or e-mail addresses. IP addresses are not "
                                                 "stored.")},
    };
    // The array lives only in this constructor; that is enough, as each TextBlock keeps its own
    // string.
    addLines(rows);

    addRule();
    column->addWidget(new TextBlock(QStringLiteral("I build Quillbox alone. This shows me whether people who try it "
                                                   "keep using it, and what to fix first."),
                                    serifFont(14), Palette::textPrimary(), 3));
    column->addSpacing(4);
    column->addWidget(
        new TextBlock(QStringLiteral("Ozry, who makes Quillbox"), serifFont(12.5, true), Palette::textSecondary()));
    if (showsWhereToChange_) {
        addRule();
        column->addWidget(new TextBlock(QStringLiteral("You can turn this off in Settings → General → Privacy."),
                                        systemFont(12), Palette::textSecondary()));
    }
}

UsageInfoButton::UsageInfoButton(platform::Clock& clock, platform::PointerWatch& outsideClicks, QWidget* parent)
    : QWidget(parent), control_(new InfoControl(UsageInfo::title, clock, outsideClicks, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control_);
    // Taken once: a later change of the control's size hint does not resize the button.
    setFixedSize(control_->sizeHint());
    setArrowEdge(Edge::bottom);
    // Needed even though false is the default, because this call is what gives the control its
    // contents.
    setShowsWhereToChange(false);
}

UsageInfoButton::~UsageInfoButton()
{
    // Runs while the control still exists: as a child widget it is deleted only afterwards, by the
    // base class destructor.
    control_->close();
}

void UsageInfoButton::setArrowEdge(Edge edge)
{
    control_->setPreferredEdge(edge == Edge::trailing ? Qt::RightEdge : Qt::BottomEdge);
}

void UsageInfoButton::setTint(std::optional<DynamicColor> tint)
{
    control_->setContentTintColor(std::move(tint));
}

void UsageInfoButton::setShowsWhereToChange(bool shows)
{
    showsWhereToChange_ = shows;
    // Captures the value and not `this`, so the function does not depend on the button. Each call
    // of this setter replaces the function given before.
    control_->setContents([shows] { return new UsageInfo(shows); });
}

} // namespace look
