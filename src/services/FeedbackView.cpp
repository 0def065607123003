#include "services/FeedbackView.h"

#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "platform/Clock.h"
#include "services/FeedbackPieces.h"
#include "services/FeedbackSent.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace services {

namespace Palette = look::Palette;
using PhaseKind = FeedbackDraft::Phase::Kind;
using ButtonKind = FeedbackButton::Kind;

namespace {

const QString makerFullName = QStringLiteral("Ozry Halloran");

// A rounded box with a border that its owner chooses at paint time.
class Box final : public QWidget {
public:
    std::function<void(QPainter&, const QRectF&)> paint;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (paint)
            paint(painter, QRectF(rect()));
    }
};

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// A plain button that draws a picture: the capture's thumbnail or a symbol.
class PictureButton final : public QAbstractButton {
public:
    PictureButton(QSize size, std::function<void(QPainter&, const QRectF&)> draw, QWidget* parent)
        : QAbstractButton(parent), draw_(std::move(draw))
    {
        setFixedSize(size);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw_(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> draw_;
};

void drawThumbnail(QPainter& painter, const QRectF& rect, const QImage& image, const QColor& border)
{
    QPainterPath clip;
    clip.addRoundedRect(rect, 5, 5);
    painter.save();
    painter.setClipPath(clip);
    const QSizeF source = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(rect.center() - QPointF(source.width() / 2, source.height() / 2), source), image);
    painter.restore();
    paintRoundedBox(painter, rect, 5, Qt::transparent, border);
}

PictureButton* removeMark(const QString& label, QWidget* parent)
{
    auto* button = new PictureButton(
        QSize(22, 22),
        [parent](QPainter& painter, const QRectF& rect) {
            look::drawTemplate(painter, look::symbolPath(QStringLiteral("xmark")),
                               QRectF(rect.center() - QPointF(4.5, 4.5), QSizeF(9, 9)),
                               Palette::textSecondary().resolve(parent));
        },
        parent);
    button->setAccessibleName(label);
    button->setToolTip(label);
    return button;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

std::optional<FeedbackView::Banner> FeedbackView::phaseBanner(const FeedbackDraft::Phase& phase,
                                                              const QString& serviceHost, bool canMail)
{
    const QString host = serviceHost.isEmpty() ? QStringLiteral("The maker’s service") : serviceHost;
    const QString symbol = QStringLiteral("exclamationmark.circle");
    switch (phase.kind) {
    case PhaseKind::waiting:
        return Banner{
            QStringLiteral("wifi.slash"), QStringLiteral("Waiting for confirmation"),
            QStringLiteral("Your message is saved. Quillbox will retry automatically. You can close this window.")};
    case PhaseKind::failed:
        switch (phase.outcome) {
        case FeedbackOutcome::busy:
            return Banner{
                symbol, QStringLiteral("Too many messages at once"),
                canMail ? QStringLiteral("Wait a minute and try again, or send it from your mail app with the same "
                                         "text and attachments.")
                        : QStringLiteral("Wait a minute and try again.")};
        case FeedbackOutcome::refused:
            return Banner{
                symbol, host + QStringLiteral(" didn’t accept this message"),
                canMail ? QStringLiteral("Send it from your mail app instead. The text and attachments go with it.")
                        : QStringLiteral("It was not delivered, and this copy of Quillbox has no support address to "
                                         "email it to.")};
        case FeedbackOutcome::noService:
            return Banner{
                symbol, QStringLiteral("This copy of Quillbox has no service to send to"),
                canMail ? QStringLiteral("Your message is kept in the outbox. Send it by email instead.")
                        : QStringLiteral("Your message is kept in the outbox and goes out once a service is set up.")};
        case FeedbackOutcome::insecure:
            return Banner{
                symbol, host + QStringLiteral(" couldn’t prove who it is"),
                QStringLiteral("The secure connection failed, so nothing was sent. Your message is kept in the "
                               "outbox and Quillbox will try again.")};
        default:
            return Banner{symbol, host + QStringLiteral(" didn’t answer"),
                          QStringLiteral("Delivery hasn’t been confirmed. Try again in a minute.")};
        }
    case PhaseKind::writing:
    case PhaseKind::sending:
    case PhaseKind::sent: return std::nullopt;
    }
    return std::nullopt;
}

FeedbackView::FeedbackView(FeedbackDraft& draft, Actions actions, QString serviceHost, platform::Clock& clock,
                           QWidget* parent)
    : QWidget(parent), draft_(draft), actions_(std::move(actions)), serviceHost_(std::move(serviceHost)), clock_(clock)
{
    if (!actions_.chooseFiles)
        actions_.chooseFiles = [](QWidget* parent) {
            QFileDialog dialog(parent);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Attach"));
            return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
        };
    setObjectName(QStringLiteral("feedbackView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The window grows and shrinks with its banners, chips and warnings.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(QStringLiteral("Write to Ozry"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(40);
    title->setFont(look::systemFont(13, QFont::DemiBold));
    title->setAccessibleName(QStringLiteral("Write to Ozry"));
    column->addWidget(title);
    auto* phaseArea = new QWidget(this);
    phaseArea->setFixedWidth(480);
    phaseArea->setContentsMargins(24, 4, 24, 22);
    stack_ = new QStackedLayout(phaseArea);
    column->addWidget(phaseArea, 1);
    form_ = buildForm();
    stack_->addWidget(form_);

    sendKey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    auto* sendEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    for (QShortcut* key : {sendKey_, sendEnter})
        connect(key, &QShortcut::activated, this, [this] {
            if (!send_->isHidden() && send_->isEnabled())
                send_->click();
        });
    returnKey_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(returnKey_, &QShortcut::activated, this, [this] {
        if (sent_)
            sent_->doneButton()->click();
        else if (!closeButton_->isHidden())
            closeButton_->click();
    });
    connect(&draft_, &FeedbackDraft::changed, this, &FeedbackView::refresh);
    refresh();
}

FeedbackView::~FeedbackView()
{
    if (preview_)
        delete preview_.data();
}

QWidget* FeedbackView::buildForm()
{
    auto* form = new QWidget(this);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader(form));
    layout->addWidget(buildEditorSection(form));
    layout->addWidget(buildBanner(form));

    note_ = new look::TextBlock(QString(), look::systemFont(12), Palette::danger(), 0, form);
    note_->setObjectName(QStringLiteral("note"));
    note_->setContentsMargins(2, 10, 0, 0);
    layout->addWidget(note_);
    layout->addSpacing(16);
    layout->addStretch(1);
    layout->addLayout(buildButtons(form));
    return form;
}

QWidget* FeedbackView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new look::OzryPhoto(44, header), 0, Qt::AlignTop);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(5);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(
        plainLabel(makerFullName, look::systemFont(14, QFont::DemiBold), Palette::textPrimary().resolve(this), header),
        0, Qt::AlignBaseline);
    nameRow->addWidget(plainLabel(QStringLiteral("makes Quillbox"), look::systemFont(12.5),
                                  Palette::textSecondary().resolve(this), header),
                       0, Qt::AlignBaseline);
    nameRow->addStretch(1);
    headerText->addLayout(nameRow);
    headerText->addWidget(new look::TextBlock(
        QStringLiteral("What’s broken, missing or getting in your way? I read every message myself."),
        look::serifFont(16), Palette::textPrimary(), 4, header));
    headerRow->addLayout(headerText, 1);
    return header;
}

// The message with its attachment chips, the details checkbox and the reply address.
QWidget* FeedbackView::buildEditorSection(QWidget* parent)
{
    editorSection_ = new QWidget(parent);
    editorSection_->setObjectName(QStringLiteral("editorSection"));
    auto* section = new QVBoxLayout(editorSection_);
    section->setContentsMargins(0, 18, 0, 0);
    section->setSpacing(0);
    section->addWidget(buildMessageBox());

    warning_ = new look::TextBlock(QString(), look::systemFont(12), Palette::danger(), 0, editorSection_);
    warning_->setObjectName(QStringLiteral("warning"));
    warning_->setContentsMargins(2, 8, 0, 0);
    section->addWidget(warning_);

    details_ = new FeedbackCheckbox(QStringLiteral("Include Linux details"), editorSection_);
    details_->setObjectName(QStringLiteral("includeDetails"));
    details_->setDetail(macDetailsLine(draft_.details()));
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

    hint_ = new look::TextBlock(QStringLiteral("So I can reply. Never used for anything else."), look::systemFont(12),
                                Palette::textSecondary(), 0, editorSection_);
    hint_->setObjectName(QStringLiteral("replyHint"));
    hint_->setContentsMargins(2, 6, 0, 0);
    section->addWidget(hint_);
    auto* badHint = new look::TextBlock(QStringLiteral("Check this address. I couldn’t reply to it."),
                                        look::systemFont(12), Palette::danger(), 0, editorSection_);
    badHint->setObjectName(QStringLiteral("replyWarning"));
    badHint->setContentsMargins(2, 6, 0, 0);
    section->addWidget(badHint);
    return editorSection_;
}

QWidget* FeedbackView::buildMessageBox()
{
    auto* box = new Box(editorSection_);
    editorBox_ = box;
    box->paint = [this](QPainter& painter, const QRectF& rect) {
        const bool focused = editor_->hasFocus();
        paintRoundedBox(painter, rect, 12, Palette::surface().resolve(this),
                        focused ? palette().color(QPalette::Highlight) : Palette::border().resolve(this),
                        focused ? 2 : 1);
    };
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    editor_ = new QPlainTextEdit(box);
    editor_->setObjectName(QStringLiteral("message"));
    editor_->setAccessibleName(QStringLiteral("Message to Ozry"));
    editor_->setFixedHeight(168);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(look::systemFont(13.5));
    editor_->setPlaceholderText(
        QStringLiteral("For a bug: what you did, what you expected, and what happened instead."));
    editor_->setTabChangesFocus(true);
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 4px 5px 0px 5px; }"));
    {
        QPalette p = editor_->palette();
        p.setColor(QPalette::Text, Palette::textPrimary().resolve(this));
        p.setColor(QPalette::PlaceholderText, Palette::textTertiary().resolve(this));
        editor_->setPalette(p);
    }
    editor_->installEventFilter(this);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (editor_->toPlainText() != draft_.text())
            draft_.setText(editor_->toPlainText());
    });
    boxLayout->addWidget(editor_);
    chipRule_ = new look::Rule(Palette::fill09(), box);
    boxLayout->addWidget(chipRule_);
    chipArea_ = new QWidget(box);
    chips_ = new ChipFlow(6, chipArea_);
    chips_->setContentsMargins(8, 8, 8, 8);
    boxLayout->addWidget(chipArea_);
    return box;
}

QWidget* FeedbackView::buildReplyBox()
{
    auto* replyBox = new Box(editorSection_);
    replyBox_ = replyBox;
    replyBox->setFixedHeight(38);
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
    connect(reply_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != draft_.replyTo())
            draft_.setReplyTo(text);
    });
    replyRow->addWidget(reply_, 1);
    return replyBox;
}

QWidget* FeedbackView::buildBanner(QWidget* parent)
{
    auto* bannerBox = new Box(parent);
    banner_ = bannerBox;
    banner_->setObjectName(QStringLiteral("banner"));
    bannerBox->paint = [this](QPainter& painter, const QRectF& rect) {
        const QRectF box = rect.adjusted(0, 16, 0, 0);
        paintRoundedBox(painter, box, 10, Palette::surface().resolve(this), Palette::hairline().resolve(this));
        look::drawTemplate(painter, look::symbolPath(bannerSymbol_),
                           QRectF(box.left() + 12 + 2, box.top() + 13, 14, 14), Palette::textSecondary().resolve(this));
    };
    auto* bannerRow = new QVBoxLayout(banner_);
    bannerRow->setContentsMargins(12 + 18 + 10, 16 + 12, 14, 12);
    bannerRow->setSpacing(3);
    bannerTitle_ = new look::TextBlock(QString(), look::systemFont(13, QFont::DemiBold), Palette::textPrimary(), 0,
                                       banner_);
    bannerTitle_->setObjectName(QStringLiteral("bannerTitle"));
    bannerDetail_ = new look::TextBlock(QString(), look::systemFont(12), Palette::textSecondary(), 0, banner_);
    bannerDetail_->setObjectName(QStringLiteral("bannerDetail"));
    bannerRow->addWidget(bannerTitle_);
    bannerRow->addWidget(bannerDetail_);
    return banner_;
}

QLayout* FeedbackView::buildButtons(QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    addFile_ = new FeedbackButton(QStringLiteral("Add File…"), ButtonKind::quiet, parent);
    addFile_->face().symbol = QStringLiteral("paperclip");
    stopRetrying_ = new FeedbackButton(QStringLiteral("Stop retrying"), ButtonKind::quiet, parent);
    cancel_ = new FeedbackButton(QStringLiteral("Cancel"), ButtonKind::plate, parent);
    mailPrimary_ = new FeedbackButton(QStringLiteral("Send by Email…"), ButtonKind::primary, parent);
    mailPlate_ = new FeedbackButton(QStringLiteral("Send by Email…"), ButtonKind::plate, parent);
    send_ = new FeedbackButton(QStringLiteral("Send to Ozry"), ButtonKind::primary, parent);
    send_->face().keyed = true;
    send_->face().cap.key = QStringLiteral("Ctrl↩");
    closeButton_ = FeedbackButton::keyedLabel(QStringLiteral("Close"), false, ButtonKind::plate, parent);
    const std::pair<FeedbackButton*, const char*> named[] = {
        {addFile_, "addFile"},         {stopRetrying_, "stopRetrying"}, {cancel_, "cancel"},
        {mailPrimary_, "sendByEmail"}, {mailPlate_, "sendByEmail"},     {send_, "send"},
        {closeButton_, "close"},
    };
    for (const auto& [button, name] : named)
        button->setObjectName(QString::fromLatin1(name));
    row->addWidget(addFile_);
    row->addWidget(stopRetrying_);
    row->addStretch(1);
    for (FeedbackButton* button : {cancel_, mailPrimary_, mailPlate_, send_, closeButton_})
        row->addWidget(button);

    connect(addFile_, &QAbstractButton::clicked, this, [this] {
        const QStringList paths = actions_.chooseFiles(this);
        if (!paths.isEmpty())
            draft_.attachFiles(paths);
    });
    connect(stopRetrying_, &QAbstractButton::clicked, this, [this] { draft_.stopRetrying(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { actions_.discard(); });
    connect(mailPrimary_, &QAbstractButton::clicked, this, &FeedbackView::sendByEmail);
    connect(mailPlate_, &QAbstractButton::clicked, this, &FeedbackView::sendByEmail);
    connect(send_, &QAbstractButton::clicked, this, &FeedbackView::startSending);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { actions_.close(); });
    return row;
}

void FeedbackView::startSending()
{
    // Queued like a task of its own: the click that started it finishes first.
    QMetaObject::invokeMethod(
        this, [this] { draft_.send(); }, Qt::QueuedConnection);
}

void FeedbackView::sendByEmail()
{
    auto message = draft_.makeMessage();
    if (!message)
        return;
    if (actions_.sendByEmail && actions_.sendByEmail(*message)) {
        draft_.withdrawQueued();
        actions_.discard();
        return;
    }
    draft_.setNote(QStringLiteral("No mail app could open a draft. Set one up in your mail app, or try again later."));
}

void FeedbackView::refresh()
{
    const FeedbackDraft::Phase& phase = draft_.phase();
    if (phase.kind == PhaseKind::sent) {
        showPreview(false);
        if (!sent_) {
            sent_ = new FeedbackSent(draft_, phase.date, actions_.close, this);
            stack_->addWidget(sent_);
            stack_->setCurrentWidget(sent_);
        }
        returnKey_->setEnabled(true);
        sendKey_->setEnabled(false);
        return;
    }
    const bool editable = draft_.editable();
    const bool waiting = phase.kind == PhaseKind::waiting;
    editorSection_->setEnabled(editable);
    if (waiting && !editorSection_->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(editorSection_);
        dim->setOpacity(0.55);
        editorSection_->setGraphicsEffect(dim);
    } else if (!waiting && editorSection_->graphicsEffect()) {
        editorSection_->setGraphicsEffect(nullptr);
    }
    if (editor_->toPlainText() != draft_.text())
        editor_->setPlainText(draft_.text());
    const auto warning = draft_.warning();
    warning_->setText(warning.value_or(QString()));
    warning_->setVisible(warning.has_value());
    if (details_->isChecked() != draft_.includeDetails())
        details_->setChecked(draft_.includeDetails());
    if (reply_->text() != draft_.replyTo())
        reply_->setText(draft_.replyTo());
    replyBox_->update();
    auto* badHint = editorSection_->findChild<look::TextBlock*>(QStringLiteral("replyWarning"));
    hint_->setVisible(!waiting && draft_.replyAddressOK());
    badHint->setVisible(!waiting && !draft_.replyAddressOK());

    const bool canMail = static_cast<bool>(actions_.sendByEmail);
    const auto banner = phaseBanner(phase, serviceHost_, canMail);
    banner_->setVisible(banner.has_value());
    if (banner) {
        bannerSymbol_ = banner->symbol;
        bannerTitle_->setText(banner->title);
        bannerDetail_->setText(banner->detail);
        banner_->update();
    }
    note_->setText(draft_.note());
    note_->setVisible(!draft_.note().isEmpty());

    // The rows of the phases: a failed attempt offers mail (where there is an address) and, unless a
    // retry cannot help, Try Again; nothing else, so that every title fits.
    const bool failed = phase.kind == PhaseKind::failed;
    const bool noRetry = failed
                         && (phase.outcome == FeedbackOutcome::refused || phase.outcome == FeedbackOutcome::noService);
    addFile_->setVisible(!waiting);
    addFile_->setEnabled(draft_.canAddFile());
    stopRetrying_->setVisible(waiting);
    // Without mail, a refused draft leaves by Cancel and one kept for a service by Close.
    cancel_->setVisible((!failed && !waiting) || (noRetry && !canMail && phase.outcome == FeedbackOutcome::refused));
    cancel_->setEnabled(phase.kind != PhaseKind::sending);
    mailPrimary_->setVisible(noRetry && canMail);
    mailPlate_->setVisible(failed && !noRetry && canMail);
    send_->setVisible(!waiting && !noRetry);
    send_->setEnabled(draft_.canSend());
    send_->face().label = phase.kind == PhaseKind::sending ? QStringLiteral("Sending…")
                          : failed                         ? QStringLiteral("Try Again")
                                                           : QStringLiteral("Send to Ozry");
    send_->face().cap.onTrail = draft_.canSend();
    send_->refresh();
    const bool closes = waiting || (noRetry && !canMail && phase.outcome == FeedbackOutcome::noService);
    closeButton_->setVisible(closes);
    returnKey_->setEnabled(closes);
    sendKey_->setEnabled(true);

    rebuildChips();
    showPreview(draft_.previewing());
}

void FeedbackView::rebuildChips()
{
    const QString key = chipsKey();
    if (key == chipsKey_)
        return;
    chipsKey_ = key;
    while (QLayoutItem* item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& capture = draft_.capture();
    const bool any = capture || !draft_.files().empty();
    chipRule_->setVisible(any);
    chipArea_->setVisible(any);
    if (!any)
        return;

    if (capture) {
        if (draft_.attachCapture())
            addCaptureChip(*capture);
        else
            addAttachCaptureButton(capture->image);
    }
    for (const auto& file : draft_.files())
        addFileChip(file);
    // Shown now, not when the layout gets round to it: the chips are what the draft holds now.
    // Tab goes from the message through the chips, then on to the details.
    QWidget* previous = editor_;
    for (int i = 0; i < chips_->count(); ++i) {
        QWidget* chip = chips_->itemAt(i)->widget();
        chip->show();
        QList<QAbstractButton*> buttons = chip->findChildren<QAbstractButton*>();
        if (auto* button = qobject_cast<QAbstractButton*>(chip))
            buttons.prepend(button);
        for (QAbstractButton* button : buttons)
            if (button->focusPolicy() != Qt::NoFocus) {
                setTabOrder(previous, button);
                previous = button;
            }
    }
    setTabOrder(previous, details_);
    chipArea_->updateGeometry();
}

// What the chips are built from.
QString FeedbackView::chipsKey() const
{
    const auto& capture = draft_.capture();
    QStringList key{QString::number(draft_.attachCapture()), QString::number(draft_.editable()),
                    QString::number(capture.has_value()), QString::number(capture && capture->file),
                    QString::number(draft_.captureTooLarge())};
    for (const auto& file : draft_.files())
        key << file.id.toString() << QString::number(file.size) << QString::number(draft_.fileTooLarge(file.id));
    return key.join(QLatin1Char(';'));
}

QWidget* FeedbackView::newChip(bool danger)
{
    auto* chip = new Box(chipArea_);
    chip->setFixedHeight(32);
    chip->paint = [this, danger](QPainter& painter, const QRectF& rect) {
        if (danger)
            paintRoundedBox(painter, rect, 8, withAlpha(Palette::danger().resolve(this), 0.10),
                            withAlpha(Palette::danger().resolve(this), 0.5));
        else
            paintRoundedBox(painter, rect, 8, Palette::surfaceMuted().resolve(this), Palette::hairline().resolve(this));
    };
    return chip;
}

void FeedbackView::addCaptureChip(const FeedbackDraft::Capture& capture)
{
    const QImage image = capture.image;
    const bool danger = draft_.captureTooLarge();
    auto* chip = newChip(danger);
    chip->setObjectName(QStringLiteral("captureChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    auto* thumb = new PictureButton(
        QSize(38, 24),
        [this, image](QPainter& painter, const QRectF& rect) {
            drawThumbnail(painter, rect, image, Palette::fill12().resolve(this));
        },
        chip);
    thumb->setObjectName(QStringLiteral("previewCapture"));
    thumb->setAccessibleName(QStringLiteral("Preview your last capture"));
    thumb->setToolTip(QStringLiteral("See the capture before it goes"));
    connect(thumb, &QAbstractButton::clicked, this, [this] { draft_.setPreviewing(true); });
    row->addWidget(thumb);
    row->addWidget(plainLabel(QStringLiteral("Last capture"), look::systemFont(12.5, QFont::Medium),
                              Palette::textPrimary().resolve(this), chip));
    auto* size = plainLabel(capture.file ? formatByteCount(capture.file->data.size()) : QStringLiteral("…"),
                            look::systemFont(12), (danger ? Palette::danger() : Palette::textSecondary()).resolve(this),
                            chip);
    size->setObjectName(QStringLiteral("captureSize"));
    row->addWidget(size);
    auto* remove = removeMark(QStringLiteral("Remove last capture"), chip);
    remove->setObjectName(QStringLiteral("removeCapture"));
    connect(remove, &QAbstractButton::clicked, this, [this] { draft_.setAttachCapture(false); });
    row->addWidget(remove);
    chips_->addWidget(chip);
}

void FeedbackView::addAttachCaptureButton(const QImage& image)
{
    const QFont font = look::systemFont(12.5, QFont::Medium);
    const int width = 4 + 38 + 8 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Attach last capture")) + 12;
    auto* button = new PictureButton(
        QSize(width, 32),
        [this, image, font](QPainter& painter, const QRectF& rect) {
            paintRoundedBox(painter, rect, 8, Qt::transparent, Palette::hairline().resolve(this), 1, true);
            painter.save();
            painter.setOpacity(0.6);
            drawThumbnail(painter, QRectF(rect.left() + 4, rect.center().y() - 12, 38, 24), image,
                          Palette::fill12().resolve(this));
            painter.restore();
            painter.setFont(font);
            painter.setPen(Palette::textSecondary().resolve(this));
            painter.drawText(rect.adjusted(4 + 38 + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Attach last capture"));
        },
        chipArea_);
    button->setObjectName(QStringLiteral("attachCapture"));
    button->setAccessibleName(QStringLiteral("Attach last capture"));
    button->setEnabled(draft_.editable() && draft_.files().size() <= 3);
    connect(button, &QAbstractButton::clicked, this, [this] { draft_.setAttachCapture(true); });
    chips_->addWidget(button);
}

void FeedbackView::addFileChip(const FeedbackDraft::Attached& file)
{
    const bool danger = draft_.fileTooLarge(file.id);
    auto* chip = newChip(danger);
    chip->setObjectName(QStringLiteral("fileChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(7);
    const QString symbol = danger ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("doc");
    auto* icon = new PictureButton(
        QSize(12, 14),
        [this, symbol, danger](QPainter& painter, const QRectF& rect) {
            look::drawTemplate(painter, look::symbolPath(symbol), rect,
                               (danger ? Palette::danger() : Palette::textSecondary()).resolve(this));
        },
        chip);
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    const QFont nameFont = look::systemFont(12.5, QFont::Medium);
    auto* name = plainLabel(QFontMetrics(nameFont).elidedText(file.name, Qt::ElideMiddle, 160), nameFont,
                            Palette::textPrimary().resolve(this), chip);
    name->setToolTip(file.name);
    row->addWidget(name);
    row->addWidget(plainLabel(formatByteCount(file.size), look::systemFont(12),
                              (danger ? Palette::danger() : Palette::textSecondary()).resolve(this), chip));
    auto* remove = removeMark(QStringLiteral("Remove ") + file.name, chip);
    const QUuid id = file.id;
    connect(remove, &QAbstractButton::clicked, this, [this, id] { draft_.removeFile(id); });
    row->addWidget(remove);
    chips_->addWidget(chip);
}

void FeedbackView::showPreview(bool on)
{
    if (!on || !draft_.capture()) {
        if (preview_) {
            preview_->hide();
            preview_->deleteLater();
        }
        return;
    }
    if (preview_)
        return;
    preview_ = new CapturePreview(
        *draft_.capture(), clock_.now(), [this] { draft_.setPreviewing(false); },
        [this] {
            draft_.setAttachCapture(false);
            draft_.setPreviewing(false);
        },
        this);
    preview_->setWindowModality(Qt::WindowModal);
    preview_->show();
}

void FeedbackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (draft_.editable() && draft_.phase().kind != PhaseKind::sent)
        editor_->setFocus();
}

void FeedbackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground().resolve(this));
}

bool FeedbackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        editorBox_->update();
    return QWidget::eventFilter(watched, event);
}

} // namespace services
