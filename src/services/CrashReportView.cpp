/*
 * Shows a pending crash report and lets the user send, keep or discard it through the callbacks
 * given to the constructor; the widget itself touches neither the network nor the report's file.
 * The offer and the thanks are both built up front, and refresh() shows one of them according to
 * `sent_`. send() and discard() change the state fields first and call refresh() after, so a new
 * state field has to be read there too. offer() is where the callbacks are tied to the report
 * store and the upload.
 */
#include "services/CrashReportView.h"

#include "look/Palette.h"
#include "look/QBButtonStyle.h"
#include "look/TextBlock.h"
#include "services/CrashReports.h"
#include "services/ServiceEndpoint.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace services {

namespace {

// The details box: the summary on the surface colour with rounded corners.
class DetailsBox final : public QWidget {
public:
    explicit DetailsBox(QWidget* parent) : QWidget(parent) {}

protected:
    // The box paints its own background because the text field inside it is transparent. The
    // colour is resolved at each paint, not stored.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, look::Palette::surface().resolve(this));
    }
};

QPushButton* button(const QString& label, bool primary, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    look::QBButtonStyle::apply(b, primary);
    return b;
}

} // namespace

CrashReportView::CrashReportView(CrashDetails report, Remove remove, std::function<void()> close, Upload upload,
                                 QWidget* parent)
    : QWidget(parent), report_(std::move(report)), remove_(std::move(remove)), close_(std::move(close)),
      upload_(std::move(upload))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 42, 20, 20);
    // The window follows its layout's size, so it grows when the error line appears and shrinks
    // when the thanks replace the report.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    title_ = new look::TextBlock(QString(), look::systemFont(15, QFont::Bold), look::Palette::textPrimary(), 0, this);
    title_->setObjectName(QStringLiteral("title"));
    layout->addWidget(title_);

    layout->addWidget(buildOffered());
    layout->addWidget(buildReceived());

    // The window is 480 wide and both panels 440: 480 less the left and right margins of 20 each.
    for (QWidget* part : {offered_, received_, static_cast<QWidget*>(this)})
        part->setFixedWidth(480 - (part == this ? 0 : 40));
    // Comes last because it uses the title, both panels, the error line and the buttons, which
    // must exist by then.
    refresh();
}

// The report with Discard and Send, until the service has it.
QWidget* CrashReportView::buildOffered()
{
    offered_ = new QWidget(this);
    auto* offered = new QVBoxLayout(offered_);
    offered->setContentsMargins(0, 0, 0, 0);
    offered->setSpacing(12);
    // Without a service the report can only be kept or discarded, and the window says so.
    offered->addWidget(new look::TextBlock(
        upload_ ? QStringLiteral("Send these details to Quillbox Support to help find the cause. Screenshots and "
                                 "clipboard contents stay on your Linux.")
                : noServiceText,
        look::systemFont(13), look::Palette::textPrimary(), 0, offered_));

    offered->addWidget(buildDetailsBox());

    errorLine_ = new look::TextBlock(QString(), look::systemFont(13), look::Palette::danger(), 0, offered_);
    errorLine_->setObjectName(QStringLiteral("error"));
    offered->addWidget(errorLine_);

    // Both buttons sit in one widget, so refresh() can disable them together while an upload runs.
    buttons_ = new QWidget(offered_);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* discardButton = button(QStringLiteral("Discard"), false, buttons_);
    discardButton->setObjectName(QStringLiteral("discard"));
    row->addWidget(discardButton);
    row->addStretch(1);
    sendButton_ = button(QStringLiteral("Send crash report"), true, buttons_);
    sendButton_->setObjectName(QStringLiteral("send"));
    row->addWidget(sendButton_);
    offered->addWidget(buttons_);
    // One button does two jobs: without an upload it is "Keep", which closes the window and leaves
    // the file where it is.
    connect(sendButton_, &QAbstractButton::clicked, this, [this] {
        if (upload_)
            send();
        else
            close_();
    });
    connect(discardButton, &QAbstractButton::clicked, this, &CrashReportView::discard);
    return offered_;
}

// Called from buildOffered(), since the box takes `offered_` as its parent and that has to exist
// first.
QWidget* CrashReportView::buildDetailsBox()
{
    auto* box = new DetailsBox(offered_);
    box->setFixedHeight(138);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    details_ = new QPlainTextEdit(box);
    details_->setObjectName(QStringLiteral("details"));
    details_->setReadOnly(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details_->setFrameShape(QFrame::NoFrame);
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    details_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the transparent style below, this lets the rounded box show through; a filled
    // viewport would cover it with a plain rectangle.
    details_->viewport()->setAutoFillBackground(false);
    details_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(10);
    details_->setFont(mono);
    // Set as plain text, so characters such as "<" in the report appear as they are and are not
    // read as markup.
    details_->setPlainText(report_.summaryText(QSysInfo::currentCpuArchitecture()));
    boxLayout->addWidget(details_);
    return box;
}

// The thanks once the report is sent.
QWidget* CrashReportView::buildReceived()
{
    received_ = new QWidget(this);
    auto* received = new QVBoxLayout(received_);
    received->setContentsMargins(0, 0, 0, 0);
    received->setSpacing(12);
    received->addWidget(new look::TextBlock(QStringLiteral("Thanks for helping improve Quillbox."),
                                            look::systemFont(13), look::Palette::textPrimary(), 0, received_));
    auto* doneRow = new QHBoxLayout();
    doneRow->addStretch(1);
    QPushButton* doneButton = button(QStringLiteral("Done"), true, received_);
    doneButton->setObjectName(QStringLiteral("done"));
    doneRow->addWidget(doneButton);
    received->addLayout(doneRow);
    connect(doneButton, &QAbstractButton::clicked, this, [this] { close_(); });
    return received_;
}

// Builds the view with no parent, so the caller has to take charge of it. `reports` and `clock`
// are held by reference in the callbacks and must outlive the view.
CrashReportView* CrashReportView::offer(CrashReports& reports, CrashDetails report, const QUrl& endpoint,
                                        platform::Clock& clock, std::function<void()> close)
{
    // A copy for the remove callback, because `report` itself is moved into the view in the same
    // call and the order in which arguments are evaluated is not fixed.
    const CrashDetails kept = report;
    Upload upload;
    // With an empty endpoint `upload` stays an empty function, which is how the view knows that
    // there is no service: canSend() is false and the button reads "Keep".
    if (!endpoint.isEmpty())
        upload = [&clock, endpoint](const CrashDetails& details, QObject* context,
                                    std::function<void(CrashUploadResult)> done) {
            uploadCrashReport(details, endpoint, clock, context, std::move(done));
        };
    return new CrashReportView(
        std::move(report), [&reports, kept] { return reports.removeReport(kept); }, std::move(close), std::move(upload));
}

QString CrashReportView::title() const
{
    return sent_ ? QStringLiteral("Crash report received") : QStringLiteral("Quillbox quit unexpectedly");
}

QString CrashReportView::summary() const
{
    return details_->toPlainText();
}

// Brings every changing part in line with the state fields. It only reads them, so calling it
// again does no harm.
void CrashReportView::refresh()
{
    title_->setText(title());
    offered_->setVisible(!sent_);
    received_->setVisible(sent_);
    errorLine_->setText(error_);
    errorLine_->setVisible(!error_.isEmpty());
    buttons_->setEnabled(!sending_);
    // The missing service is tested first, so "Keep" wins over the other two labels.
    sendButton_->setText(!upload_   ? QStringLiteral("Keep")
                         : sending_ ? QStringLiteral("Sending…")
                                    : QStringLiteral("Send crash report"));
}

void CrashReportView::send()
{
    // A second call during an upload, or after a successful one, does nothing, so one report is
    // not sent twice from this window. After a failure both flags are false and send() works
    // again.
    if (sending_ || sent_ || !upload_)
        return;
    sending_ = true;
    error_.clear();
    refresh();
    // The view may be closed and deleted before the answer comes; the guarded pointer is then null
    // and the callback leaves without touching it.
    const QPointer<CrashReportView> self(this);
    upload_(report_, this, [self](CrashUploadResult result) {
        if (!self)
            return;
        self->sending_ = false;
        if (result) {
            // Sent is sent: a file that will not go is offered again at the next start.
            (void)self->remove_();
            self->sent_ = true;
        } else {
            // The text is the same for every kind of error: the file has not been removed, and the
            // buttons come back with refresh().
            self->error_ = deliveryError;
        }
        self->refresh();
    });
}

// Refused while an upload runs, since its outcome decides what becomes of the file. The window
// closes only when the file is really gone; otherwise it stays open with the error and the user
// can try again.
void CrashReportView::discard()
{
    if (sending_)
        return;
    if (remove_()) {
        close_();
        return;
    }
    error_ = discardError;
    refresh();
}

} // namespace services
