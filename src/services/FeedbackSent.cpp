/*
 * Builds the screen that follows a delivered message: a badge, a heading, a line about replies, a
 * boxed summary and a Done button. The constructor reads the draft once and lays everything out;
 * there is no refresh, so later changes to the draft do not reach a screen that already exists.
 * The static helpers turn the send time and the optional message into text. The check badge and
 * the summary box look up their colours each time they paint, so they follow the current colour
 * scheme.
 */
#include "services/FeedbackSent.h"

#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "services/FeedbackPieces.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace services {

namespace Palette = look::Palette;

CheckBadge::CheckBadge(qreal size, QWidget* parent) : QWidget(parent), size_(size)
{
    // size_ is set in the initialiser list, so sizeHint() can already be used here.
    setFixedSize(sizeHint());
    setAccessibleName(QString());
}

QSize CheckBadge::sizeHint() const
{
    // Rounds up so that a fractional size is not cut off: 22.5 gives a widget 23 wide for a circle
    // of 22.5.
    return {int(std::ceil(size_)), int(std::ceil(size_))};
}

void CheckBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const look::ColorScheme scheme = look::appearanceOf(this);
    const QRectF circle(0, 0, size_, size_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::success().resolve(scheme));
    painter.drawEllipse(circle);
    // The pen is 3 wide and centred on its path, so an inset of 1.5 puts the ring's outer edge on
    // the circle's edge. For a badge of 22 the ring covers the outer 3 on each side and leaves a
    // disc 16 across.
    if (ringed()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::windowBackground().resolve(scheme), 3));
        painter.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    // The mark scales with the badge, 18 for a size of 40 and 9.9 for 22, and half of it is taken
    // off the centre to find its top-left corner.
    const qreal mark = 0.45 * size_;
    look::drawTemplate(painter, look::symbolPath(QStringLiteral("checkmark")),
                       QRectF(circle.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
                       Palette::windowBackground().resolve(scheme));
}

namespace {

// The photo with a small check mark over its bottom trailing corner.
class PhotoBadge final : public QWidget {
public:
    explicit PhotoBadge(QWidget* parent) : QWidget(parent)
    {
        // The 3 extra pixels are room for the badge to overhang the photo: it starts at 56 - 22 +
        // 3 = 37 and, being 22 wide, ends at 59, exactly the widget's edge. Change these numbers
        // together or the badge is clipped.
        setFixedSize(56 + 3, 56 + 3);
        auto* photo = new look::OzryPhoto(56, this);
        photo->setGeometry(0, 0, 56, 56);
        // Created after the photo, because later siblings are stacked on top of earlier ones.
        auto* badge = new CheckBadge(22, this);
        badge->setObjectName(QStringLiteral("checkBadge"));
        badge->move(56 - 22 + 3, 56 - 22 + 3);
    }
};

// A rounded box on the surface colour with a border.
class SummaryBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(painter, QRectF(rect()), 10, Palette::surface().resolve(this), Palette::border().resolve(this));
    }
};

} // namespace

QString FeedbackSent::sentText(const QDateTime& sentAt)
{
    // Hours and minutes: some locales' short style (the C locale's among them) carries seconds too.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Removes the seconds together with the separator before them: "HH:mm:ss" becomes "HH:mm", and
    // "h:mm:ss AP" keeps its AM/PM marker. A format without seconds passes through unchanged.
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    // The time is converted to the local zone first; the date is not shown.
    return QStringLiteral("Sent ") + QLocale().toString(sentAt.toLocalTime().time(), format);
}

QString FeedbackSent::replyLine(const std::optional<FeedbackMessage>& message)
{
    // A missing message and a message with an empty address get the same answer, the line below.
    if (message && !message->replyTo.isEmpty())
        return QStringLiteral("I’ll reply to ") + message->replyTo + QLatin1Char('.');
    return QStringLiteral("You left no address, so I can’t reply. Thank you for writing.");
}

FeedbackSent::FeedbackSent(const FeedbackDraft& draft, const QDateTime& sentAt, std::function<void()> close,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sentScreen"));
    setMinimumHeight(474);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(0);
    // Without a photo the check mark stands alone at 40, which is above the limit for the ring.
    // Both variants carry the object name "checkBadge", so a lookup by name works either way.
    if (!look::OzryPhoto::image().isNull()) {
        inner->addWidget(new PhotoBadge(content), 0, Qt::AlignLeft);
    } else {
        auto* badge = new CheckBadge(40, content);
        badge->setObjectName(QStringLiteral("checkBadge"));
        inner->addWidget(badge, 0, Qt::AlignLeft);
    }
    inner->addSpacing(22);
    auto* heading = new look::TextBlock(QStringLiteral("Got it. Your message is with me now."), look::serifFont(25),
                                        Palette::textPrimary(), 0, content);
    heading->setObjectName(QStringLiteral("sentHeading"));
    inner->addWidget(heading);
    inner->addSpacing(8);
    auto* reply = new look::TextBlock(replyLine(draft.delivery().message()), look::systemFont(13.5),
                                      Palette::textSecondary(), 0, content);
    reply->setObjectName(QStringLiteral("replyLine"));
    inner->addWidget(reply);
    // Without a message the summary box is left out, and the heading and the reply line stand
    // alone.
    if (const auto& message = draft.delivery().message()) {
        inner->addSpacing(22);
        auto* box = new SummaryBox(content);
        box->setObjectName(QStringLiteral("sentSummary"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(14, 12, 14, 12);
        boxLayout->setSpacing(0);
        auto* text = new look::TextBlock(message->text, look::systemFont(13), Palette::textSecondary(), 0, box);
        text->setObjectName(QStringLiteral("sentText"));
        // Keeps a long message from stretching the box; this is a reminder of what was sent, not
        // the full text.
        text->setMaximumLines(2);
        boxLayout->addWidget(text);
        boxLayout->addSpacing(9);
        boxLayout->addWidget(new look::Rule(Palette::fill09(), box));
        boxLayout->addSpacing(9);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* summary = new look::TextBlock(draft.summaryLine(), look::systemFont(12), Palette::textSecondary(), 0, box);
        summary->setObjectName(QStringLiteral("summaryLine"));
        auto* when = new look::TextBlock(sentText(sentAt), look::systemFont(12), Palette::textSecondary(), 0, box);
        when->setObjectName(QStringLiteral("sentTime"));
        // The stretch gives the summary all spare width, which pushes the time to the right edge.
        row->addWidget(summary, 1);
        row->addWidget(when, 0, Qt::AlignRight);
        boxLayout->addLayout(row);
        inner->addWidget(box);
    }
    inner->addSpacing(18);
    inner->addWidget(
        new look::TextBlock(QStringLiteral("Ozry"), look::serifFont(15, true), Palette::textSecondary(), 0, content));
    // Takes up the spare height, so the content stays at the top and the Done button at the bottom
    // of the minimum height set above.
    inner->addStretch(1);
    column->addWidget(content, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    done_ = FeedbackButton::keyedLabel(QStringLiteral("Done"), false, FeedbackButton::Kind::plate, this);
    done_->setObjectName(QStringLiteral("done"));
    buttons->addWidget(done_);
    column->addLayout(buttons);
    // The lambda holds its own copy of close and calls it without a check, so the caller must pass
    // a callable function.
    connect(done_, &QAbstractButton::clicked, this, [close] { close(); });
}

} // namespace services
