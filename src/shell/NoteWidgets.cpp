/*
 * Builds the two contents of the note panel: the ordinary note with its picture, texts and
 * buttons, and the usage statistics note with its switch. The widgets don't hide anything
 * themselves; their buttons run the closures they were given. Mark Up and the action button
 * dismiss the note first and act afterwards, so the action can put up a note of its own without
 * having it dismissed. The usage note is tied to UsageReporter both ways: changes there move the
 * switch, and clicks on the switch are written back.
 */
#include "shell/NoteWidgets.h"

#include "look/GlassBackdrop.h"
#include "look/Palette.h"
#include "look/PawMark.h"
#include "look/Plate.h"
#include "look/QBButtonStyle.h"
#include "look/QuietSwitch.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "look/UsageInfoButton.h"
#include "platform/Defaults.h"
#include "services/UsageReporter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shell {

using namespace look;

namespace {

// Buttons of a panel that never takes the keyboard.
void keepFocusAway(QWidget* w)
{
    w->setFocusPolicy(Qt::NoFocus);
}

QPushButton* secondaryButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QBButtonStyle::apply(button, false);
    keepFocusAway(button);
    return button;
}

// The application's icon, 36 × 36 points; the footprint where the desktop gives the program none.
class AppIconView final : public QWidget {
public:
    static constexpr int side = 36;
    explicit AppIconView(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(side, side);
        // Clicks and pointer moves over the icon go to the widget behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, rect());
            return;
        }
        paintPlate(p, QRectF(rect()), 9, Palette::accentText().resolve(this), std::nullopt);
        // The inset of 7 on each side leaves 22 × 22 of the 36 points for the footprint.
        drawTemplate(p, PawMark::footprintPath, QRectF(rect()).adjusted(7, 7, -7, -7),
                     Palette::onAccent().resolve(this));
    }
};

} // namespace

// The base class is initialised before the members, so the title is read before `button` is moved
// away.
NoteActionView::NoteActionView(std::shared_ptr<NoteButton> button, std::function<void()> dismiss, QWidget* parent)
    : QPushButton(button->title(), parent), button_(std::move(button)), dismiss_(std::move(dismiss))
{
    QBButtonStyle::apply(this, false);
    keepFocusAway(this);
    setEnabled(button_->hasAction());
    // The action may arrive while the note is on screen, as NotePanel::attachSavedFile() does it;
    // this enables the button then. With `this` as context the connection ends with the view,
    // though the NoteButton may live on.
    connect(button_.get(), &NoteButton::performChanged, this, [this] { setEnabled(button_->hasAction()); });
    connect(this, &QPushButton::clicked, this, [this] {
        // The note may go (and this button with it) in dismiss: keep what runs next.
        const auto button = button_;
        const auto perform = button->perform();
        // Without an action the click does nothing at all, and the note stays up.
        if (!perform)
            return;
        if (dismiss_)
            dismiss_();
        // Runs the local copy and touches no member, since dismiss_ may have taken this button
        // away.
        perform();
    });
}

NoteCloseButton::NoteCloseButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(side, side);
    keepFocusAway(this);
    setAccessibleName(QStringLiteral("Dismiss"));
    setCursor(Qt::ArrowCursor);
}

void NoteCloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The symbol at a 10-point semibold size: about 8 points across.
    const qreal glyph = 8;
    // Centred by the middle of the button, so the glyph keeps its size and place if `side`
    // changes.
    const QRectF box(QRectF(rect()).center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
    drawTemplate(p, symbolPath(QStringLiteral("xmark")), box, Palette::textSecondary().resolve(this));
}

NoteThumbnailView::NoteThumbnailView(NoteThumbnail thumbnail, QWidget* parent)
    : QWidget(parent), thumbnail_(std::move(thumbnail))
{
    // The widget has exactly the thumbnail's size in points, which is why paintEvent() can draw
    // from the corner without scaling.
    setFixedSize(NoteThumbnail::size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NoteThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    p.save();
    p.setClipPath(shape);
    // Already at this size and pixel ratio: drawn pixel for pixel.
    p.drawImage(QPointF(0, 0), thumbnail_.image());
    // Ends the clip before the border is painted, so that it applies to the picture alone; the
    // transparent fill below then leaves the picture visible.
    p.restore();
    paintPlate(p, frame, cornerRadius, Qt::transparent, Palette::border().resolve(this));
}

NoteWidget::NoteWidget(const Note& view, QWidget* parent) : QWidget(parent)
{
    // The fixed width also sets the minimum width, from which NotePanel's fittingSize() derives
    // the height of the wrapped texts.
    setFixedWidth(width);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);

    // The paw mark leads a note without a picture; beside a thumbnail it moves to the trailing
    // side, before the close button.
    if (view.thumbnail) {
        row->addWidget(new NoteThumbnailView(*view.thumbnail), 0, Qt::AlignVCenter);
    } else {
        auto* mark = new PawMark(20);
        mark->setFixedSize(30, 20);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    title_ = new TextBlock(view.title, systemFont(13, QFont::Medium), Palette::textPrimary());
    column->addWidget(title_);
    if (!view.detail.isEmpty()) {
        detail_ = new TextBlock(view.detail, systemFont(11), Palette::textSecondary());
        // Keeps a long detail, such as an error text, from making the note ever taller.
        detail_->setMaximumLines(3);
        column->addWidget(detail_);
    }
    if (view.button) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        // With the column's spacing of 3, the top margin puts the buttons 7 points below the text.
        buttons->setContentsMargins(0, 4, 0, 0);
        if (view.markUp) {
            markUp_ = secondaryButton(QStringLiteral("Mark Up"), content);
            // Both closures are copied because `view` is only a reference and may be gone when the
            // click comes. markUp needs no check inside, as this branch is entered only when it is
            // set.
            connect(markUp_, &QPushButton::clicked, this, [dismiss = view.dismiss, markUp = view.markUp] {
                if (dismiss)
                    dismiss();
                markUp();
            });
            buttons->addWidget(markUp_, 0, Qt::AlignVCenter);
        }
        // The button is shared, not copied, so an action set on it later reaches this view.
        action_ = new NoteActionView(view.button, view.dismiss, content);
        buttons->addWidget(action_, 0, Qt::AlignVCenter);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    // The stretch gives the text column the width that the marks, spacings and close button leave.
    row->addLayout(column, 1);
    // The flexible space keeps its spacing on both sides even when it has no length.
    row->addSpacing(12);

    if (view.thumbnail)
        row->addWidget(new PawMark(18), 0, Qt::AlignVCenter);
    close_ = new NoteCloseButton(content);
    connect(close_, &QAbstractButton::clicked, this, [dismiss = view.dismiss] {
        if (dismiss)
            dismiss();
    });
    row->addWidget(close_, 0, Qt::AlignVCenter);

    auto* backdrop = makeGlassBackdrop(content, Palette::noteBackground(), Palette::windowBackground(), false,
                                       cornerRadius);
    pinToEdges(backdrop, this);
}

// follow() switches between this text and the next one as sharing is turned on or off.
const QString UsageNoteView::explanationOn = QStringLiteral(
    "Once a day Quillbox sends a random install ID, the app version, a status word and how many captures you have "
    "made. Never screenshots.");
const QString UsageNoteView::explanationOff = QStringLiteral(
    "Off. Quillbox sends nothing. You can turn it back on here or in Settings at any time.");

UsageNoteView::UsageNoteView(UsageReporter& usage, std::function<void()> done, platform::Clock& clock,
                             platform::PointerWatch& outsideClicks, QWidget* parent)
    : QWidget(parent), usage_(&usage)
{
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 0);
    header->setSpacing(12);
    header->addWidget(new AppIconView(this), 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(
        new TextBlock(QStringLiteral("Usage statistics"), systemFont(13, QFont::DemiBold), Palette::textPrimary()), 0,
        Qt::AlignVCenter);
    auto* info = new UsageInfoButton(clock, outsideClicks, this);
    info->setArrowEdge(Edge::bottom);
    info->setTint(Palette::textPrimary());
    info->setShowsWhereToChange(true);
    titleLine->addWidget(info, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    // Only a first text: follow() at the end of the constructor sets the one that fits the
    // reporter's state.
    explanation_ = new TextBlock(explanationOn, systemFont(12), Palette::textSecondary());
    text->addWidget(explanation_);
    header->addLayout(text, 1);
    header->addSpacing(12);

    switch_ = new QuietSwitch(QStringLiteral("Share usage statistics"),
                              QuietSwitchStyle{Palette::textPrimary(), Palette::windowBackground(),
                                               makeDynamicColor([](ColorScheme s) {
                                                   // Resolved for each colour scheme on demand, so the
                                                   // translucent text colour fits both light and dark.
                                                   QColor c = Palette::textPrimary().resolve(s);
                                                   c.setAlphaF(0.18f);
                                                   return c;
                                               }),
                                               makeDynamicColor([](ColorScheme) { return QColor(Qt::white); })},
                              clock, this);
    keepFocusAway(switch_);
    // A box of its own lowers the switch by 1 point; aligned to the top, it stays beside the title
    // when the explanation changes its height.
    auto* switchBox = new QVBoxLayout;
    switchBox->setContentsMargins(0, 1, 0, 0);
    switchBox->addWidget(switch_);
    header->addLayout(switchBox);
    header->setAlignment(switchBox, Qt::AlignTop);
    column->addLayout(header);

    column->addSpacing(12);
    column->addWidget(new Rule(Palette::fill12()));

    auto* footer = new QHBoxLayout;
    // 62 is the header's left margin, icon and spacing, 14 + 36 + 12, so the footer starts in line
    // with the text above. A change to one of those must be made here too.
    footer->setContentsMargins(62, 10, 14, 10);
    footer->setSpacing(12);
    footer->addWidget(new TextBlock(QStringLiteral("Also in Settings → General → Privacy"), systemFont(11.5),
                                    Palette::textSecondary()),
                      0, Qt::AlignVCenter);
    footer->addStretch(1);
    done_ = secondaryButton(QStringLiteral("Done"), this);
    connect(done_, &QPushButton::clicked, this, [done = std::move(done)] {
        if (done)
            done();
    });
    footer->addWidget(done_, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    // Sets the switch and the text from the reporter before any signal is connected; later
    // changes, from Settings for example, come through enabledChanged.
    follow(usage.enabled());
    connect(&usage, &UsageReporter::enabledChanged, this, &UsageNoteView::follow);
    // Listens to clicked, which stands for the user's own action, so that a switch moved by
    // follow() is not meant to write back.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!usage_)
            return;
        usage_->setEnabled(on);
        // Using the switch counts as having read the note, even if Done is never pressed. The note
        // itself stays up, as nothing here hides it.
        usage_->markExplained();
    });
}

void UsageNoteView::follow(bool enabled)
{
    // After a click the switch already shows the new state, so it is set only when the two differ;
    // the text is updated in either case.
    if (switch_->isOn() != enabled)
        switch_->setOn(enabled);
    explanation_->setText(enabled ? explanationOn : explanationOff);
}

void UsageNoteView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // This note paints its own plate, where NoteWidget leaves that to its glass backdrop.
    paintPlate(p, QRectF(rect()), cornerRadius, Palette::surface().resolve(this), Palette::border().resolve(this));
}

} // namespace shell
