/*
 * Builds the editable half of the feedback form and keeps it in step with a FeedbackDraft, which
 * holds the real values. Data runs two ways: each field's change signal writes to the draft, and
 * refresh copies the draft back into the widgets. Both directions compare before they write, so a
 * value that came from one side is not sent back to the other as a new edit. The constructor only
 * builds and connects, so the fields show the draft's values once refresh has run.
 */
#include "services/FeedbackEditor.h"

#include "look/Palette.h"
#include "look/TextBlock.h"
#include "services/FeedbackChips.h"
#include "services/FeedbackPieces.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace services {

namespace Palette = look::Palette;

// The draft is held by reference and must outlive the editor. The build helpers fill in the member
// pointers that refresh uses without null checks, so both must run here.
FeedbackEditor::FeedbackEditor(FeedbackDraft& draft, QWidget* parent) : QWidget(parent), draft_(draft)
{
    setObjectName(QStringLiteral("editorSection"));
    auto* section = new QVBoxLayout(this);
    section->setContentsMargins(0, 18, 0, 0);
    section->setSpacing(0);
    section->addWidget(buildMessageBox());
    // Starts without text; refresh sets the words and the visibility together from the draft's
    // warning.
    warning_ = smallLine(QString(), Palette::danger(), "warning", 8);
    section->addWidget(warning_);

    details_ = new FeedbackCheckbox(QStringLiteral("Include Linux details"), this);
    details_->setObjectName(QStringLiteral("includeDetails"));
    details_->setDetail(macDetailsLine(draft_.details()));
    // toggled also fires when refresh calls setChecked. By then the box equals the draft, so the
    // comparison stops the echo and only a click by the user is written.
    connect(details_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != draft_.includeDetails())
            draft_.setIncludeDetails(on);
    });
    section->addSpacing(12);
    auto* detailsRow = new QHBoxLayout;
    detailsRow->setContentsMargins(2, 0, 2, 0);
    detailsRow->addWidget(details_);
    section->addLayout(detailsRow);

    section->addSpacing(14);
    section->addWidget(buildReplyBox());
    hint_ = smallLine(QStringLiteral("So I can reply. Never used for anything else."), Palette::textSecondary(),
                      "replyHint", 6);
    section->addWidget(hint_);
    badHint_ = smallLine(QStringLiteral("Check this address. I couldn’t reply to it."), Palette::danger(),
                         "replyWarning", 6);
    section->addWidget(badHint_);
}

// The name becomes the object name, and the gap above the line is a contents margin, so it
// vanishes with the line when refresh hides it.
look::TextBlock* FeedbackEditor::smallLine(const QString& text, const look::DynamicColor& color, const char* name,
                                           int top)
{
    auto* line = new look::TextBlock(text, look::systemFont(12), color, 0, this);
    line->setObjectName(QString::fromLatin1(name));
    line->setContentsMargins(2, top, 0, 0);
    return line;
}

QWidget* FeedbackEditor::buildMessageBox()
{
    auto* box = new PaintedBox(this);
    messageBox_ = box;
    // Runs at paint time, after message_ is set below, which is why it may use the pointer. The
    // frame belongs to the outer box so that it encloses the text and the chips: 2 wide in the
    // highlight colour with focus, otherwise 1 wide in the border colour.
    box->paint = [this](QPainter& painter, const QRectF& rect) {
        const bool focused = message_->hasFocus();
        paintRoundedBox(painter, rect, 12, Palette::surface().resolve(this),
                        focused ? palette().color(QPalette::Highlight) : Palette::border().resolve(this),
                        focused ? 2 : 1);
    };
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    message_ = new QPlainTextEdit(box);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAccessibleName(QStringLiteral("Message to Ozry"));
    message_->setFixedHeight(168);
    message_->setFrameShape(QFrame::NoFrame);
    message_->setFont(look::systemFont(13.5));
    message_->setPlaceholderText(
        QStringLiteral("For a bug: what you did, what you expected, and what happened instead."));
    // Tab moves on to the next field instead of typing a tab character, so the form can be walked
    // by keyboard.
    message_->setTabChangesFocus(true);
    // The viewport and the style sheet both leave the background unpainted; otherwise a plain
    // rectangle would cover the rounded surface drawn by the box.
    message_->viewport()->setAutoFillBackground(false);
    message_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 4px 5px 0px 5px; }"));
    {
        QPalette p = message_->palette();
        p.setColor(QPalette::Text, Palette::textPrimary().resolve(this));
        p.setColor(QPalette::PlaceholderText, Palette::textTertiary().resolve(this));
        message_->setPalette(p);
    }
    // Focus changes reach the text field, not the box that draws the focus ring, so eventFilter
    // passes them on.
    message_->installEventFilter(this);
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        if (message_->toPlainText() != draft_.text())
            draft_.setText(message_->toPlainText());
    });
    boxLayout->addWidget(message_);
    auto* rule = new look::Rule(Palette::fill09(), box);
    boxLayout->addWidget(rule);
    chips_ = new FeedbackChips(draft_, rule, box);
    boxLayout->addWidget(chips_);
    return box;
}

QWidget* FeedbackEditor::buildReplyBox()
{
    auto* replyBox = new PaintedBox(this);
    replyBox_ = replyBox;
    replyBox->setFixedHeight(38);
    // Asks the draft at every paint, so the border turns to the faded danger colour as soon as the
    // address is not accepted and the box is repainted.
    replyBox->paint = [this](QPainter& painter, const QRectF& rect) {
        paintRoundedBox(painter, rect, 10, Palette::surface().resolve(this),
                        draft_.replyAddressOK() ? Palette::border().resolve(this)
                                                : withAlpha(Palette::danger().resolve(this), 0.6));
    };
    auto* replyRow = new QHBoxLayout(replyBox);
    replyRow->setContentsMargins(12, 0, 12, 0);
    replyRow->setSpacing(10);
    auto* replyLabel = plainLabel(QStringLiteral("Reply to"), look::systemFont(13),
                                  Palette::textSecondary().resolve(this), replyBox);
    replyLabel->setFixedWidth(62);
    replyRow->addWidget(replyLabel);
    reply_ = new QLineEdit(replyBox);
    reply_->setObjectName(QStringLiteral("replyTo"));
    reply_->setAccessibleName(QStringLiteral("Reply to"));
    reply_->setFrame(false);
    reply_->setFont(look::systemFont(13.5));
    reply_->setPlaceholderText(QStringLiteral("you@example.com"));
    reply_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textChanged, unlike textEdited, also fires for setText, so refresh comes through here too
    // and the comparison ends the round trip.
    connect(reply_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != draft_.replyTo())
            draft_.setReplyTo(text);
    });
    replyRow->addWidget(reply_, 1);
    return replyBox;
}

void FeedbackEditor::refresh(bool waiting)
{
    setEnabled(draft_.editable());
    // The effect's presence records whether the form is already dimmed, so repeated calls while
    // waiting do not build a new one. Setting a null effect deletes the old one.
    if (waiting && !graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    } else if (!waiting && graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    // setPlainText moves the cursor to the start and drops the undo history. While the user types,
    // the draft already holds the same text, so the field is left alone.
    if (message_->toPlainText() != draft_.text())
        message_->setPlainText(draft_.text());
    const auto warning = draft_.warning();
    warning_->setText(warning.value_or(QString()));
    warning_->setVisible(warning.has_value());
    if (details_->isChecked() != draft_.includeDetails())
        details_->setChecked(draft_.includeDetails());
    if (reply_->text() != draft_.replyTo())
        reply_->setText(draft_.replyTo());
    // The border colour depends on the draft's address check, which the box does not watch, so it
    // needs a repaint here.
    replyBox_->update();
    // At most one of the two hints shows: a valid address gives the first, a bad one the second,
    // and waiting hides both.
    hint_->setVisible(!waiting && draft_.replyAddressOK());
    badHint_->setVisible(!waiting && !draft_.replyAddressOK());
    chips_->rebuild(message_, details_);
}

// Only watches: the event still goes to the base class and on to the text field, which needs it
// for its cursor.
bool FeedbackEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == message_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        messageBox_->update();
    return QWidget::eventFilter(watched, event);
}

} // namespace services
