/*
 * Chooses the words that explain a waiting or failed delivery and draws them in a rounded box.
 * forPhase only maps a phase to a symbol, a title and a detail, or to none, and touches no widget.
 * showText takes such a result, hides the banner for none, and otherwise fills the two text blocks
 * and keeps the symbol for paintEvent. The layout margins and the numbers in paintEvent describe
 * one geometry, so they have to change together.
 */
#include "services/FeedbackBanner.h"

#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "services/FeedbackPieces.h"

#include <QPainter>
#include <QVBoxLayout>

namespace services {

namespace Palette = look::Palette;
using PhaseKind = FeedbackDraft::Phase::Kind;

std::optional<FeedbackBanner::Text> FeedbackBanner::forPhase(const FeedbackDraft::Phase& phase,
                                                             const QString& serviceHost, bool canMail)
{
    const QString host = serviceHost.isEmpty() ? QStringLiteral("The maker’s service") : serviceHost;
    const QString symbol = QStringLiteral("exclamationmark.circle");
    switch (phase.kind) {
    case PhaseKind::waiting:
        return Text{
            QStringLiteral("wifi.slash"), QStringLiteral("Waiting for confirmation"),
            QStringLiteral("Your message is saved. Quillbox will retry automatically. You can close this window.")};
    case PhaseKind::failed:
        switch (phase.outcome) {
        case FeedbackOutcome::busy:
            return Text{symbol, QStringLiteral("Too many messages at once"),
                        canMail
                            ? QStringLiteral("Wait a minute and try again, or send it from your mail app with the same "
                                             "text and attachments.")
                            : QStringLiteral("Wait a minute and try again.")};
        case FeedbackOutcome::refused:
            return Text{
                symbol, host + QStringLiteral(" didn’t accept this message"),
                canMail ? QStringLiteral("Send it from your mail app instead. The text and attachments go with it.")
                        : QStringLiteral("It was not delivered, and this copy of Quillbox has no support address to "
                                         "email it to.")};
        case FeedbackOutcome::noService:
            return Text{
                symbol, QStringLiteral("This copy of Quillbox has no service to send to"),
                canMail ? QStringLiteral("Your message is kept in the outbox. Send it by email instead.")
                        : QStringLiteral("Your message is kept in the outbox and goes out once a service is set up.")};
        case FeedbackOutcome::insecure:
            return Text{symbol, host + QStringLiteral(" couldn’t prove who it is"),
                        QStringLiteral("The secure connection failed, so nothing was sent. Your message is kept in the "
                                       "outbox and Quillbox will try again.")};
        // Takes each outcome without a case above, such as unavailable. An outcome added to the
        // enumeration lands here too, and gets this wording until it has its own case.
        default:
            return Text{symbol, host + QStringLiteral(" didn’t answer"),
                        QStringLiteral("Delivery hasn’t been confirmed. Try again in a minute.")};
        }
    case PhaseKind::writing:
    case PhaseKind::sending:
    case PhaseKind::sent: return std::nullopt;
    }
    // Each kind has returned by now; this covers a value outside the enumeration.
    return std::nullopt;
}

FeedbackBanner::FeedbackBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("banner"));
    auto* column = new QVBoxLayout(this);
    // The left margin of 40 clears the symbol, which paintEvent draws from x = 14 to 28. The top
    // margin is the 16 left free above the box plus 12 inside it.
    column->setContentsMargins(12 + 18 + 10, 16 + 12, 14, 12);
    column->setSpacing(3);
    title_ = new look::TextBlock(QString(), look::systemFont(13, QFont::DemiBold), Palette::textPrimary(), 0, this);
    title_->setObjectName(QStringLiteral("bannerTitle"));
    detail_ = new look::TextBlock(QString(), look::systemFont(12), Palette::textSecondary(), 0, this);
    detail_->setObjectName(QStringLiteral("bannerDetail"));
    column->addWidget(title_);
    column->addWidget(detail_);
}

void FeedbackBanner::showText(const std::optional<Text>& text)
{
    // With no text the old words stay in the blocks, hidden, until the next text replaces them.
    setVisible(text.has_value());
    if (!text)
        return;
    symbol_ = text->symbol;
    title_->setText(text->title);
    detail_->setText(text->detail);
    // The symbol is painted by this widget and not by a child, so a new one needs a repaint here.
    update();
}

void FeedbackBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gap above the box belongs to the widget, so it disappears from the form together with
    // the banner.
    const QRectF box = QRectF(rect()).adjusted(0, 16, 0, 0);
    paintRoundedBox(painter, box, 10, Palette::surface().resolve(this), Palette::hairline().resolve(this));
    look::drawTemplate(painter, look::symbolPath(symbol_), QRectF(box.left() + 12 + 2, box.top() + 13, 14, 14),
                       Palette::textSecondary().resolve(this));
}

} // namespace services
