/*
 * Lays out the feedback window and keeps it in step with a FeedbackDraft that it refers to but
 * does not own. Buttons and shortcuts change the draft or call one of the supplied actions; the
 * draft's changed signal then leads to refresh, which picks the form or the sent screen from the
 * delivery phase. The form is built once and updated in place, and the sent screen joins the stack
 * when it is first needed. The capture preview is a separate dialog that follows the draft's
 * previewing state.
 */
#include "services/FeedbackView.h"

#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "platform/Clock.h"
#include "services/FeedbackBanner.h"
#include "services/FeedbackEditor.h"
#include "services/FeedbackPieces.h"
#include "services/FeedbackSent.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace services {

namespace Palette = look::Palette;
using PhaseKind = FeedbackDraft::Phase::Kind;

namespace {

const QString makerFullName = QStringLiteral("Ozry Halloran");
// The form's column: the window's 480 less an inset on either side.
constexpr int contentInset = 24;
// 480 - 2 * 24 = 432; the constructor adds the insets back to give the phase area its full 480.
constexpr int contentWidth = 480 - 2 * contentInset;

} // namespace

FeedbackView::FeedbackView(FeedbackDraft& draft, Actions actions, QString serviceHost, platform::Clock& clock,
                           QWidget* parent)
    : QWidget(parent), draft_(draft), actions_(std::move(actions)), serviceHost_(std::move(serviceHost)), clock_(clock)
{
    // Only this action gets a default. Cancelling the dialog yields an empty list, which the
    // button's handler ignores.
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
    phaseArea->setFixedWidth(contentWidth + 2 * contentInset);
    phaseArea->setContentsMargins(contentInset, 4, contentInset, 22);
    stack_ = new QStackedLayout(phaseArea);
    column->addWidget(phaseArea, 1);
    form_ = buildForm();
    stack_->addWidget(form_);

    // The order matters: refresh switches the shortcuts on and off and writes to the form's
    // widgets, so both buildForm and connectKeys must have run before it.
    connectKeys();
    connect(&draft_, &FeedbackDraft::changed, this, &FeedbackView::refresh);
    // The signal reports later changes only, so the first state is applied by hand. A draft that
    // is already sent goes straight to the sent screen.
    refresh();
}

FeedbackView::~FeedbackView()
{
    // Deletes the preview while the view's members still exist. The clean-up of child widgets
    // would come only after they are destroyed, and the preview's callbacks use them.
    if (preview_)
        delete preview_.data();
}

// Also fills editor_, banner_, note_ and buttons_, which the refresh methods use without null
// checks.
QWidget* FeedbackView::buildForm()
{
    auto* form = new QWidget(this);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader(form));
    editor_ = new FeedbackEditor(draft_, form);
    layout->addWidget(editor_);
    banner_ = new FeedbackBanner(form);
    layout->addWidget(banner_);

    // Starts empty; refreshForm shows it only while the draft has a note.
    note_ = new look::TextBlock(QString(), look::systemFont(12), Palette::danger(), 0, form);
    note_->setObjectName(QStringLiteral("note"));
    note_->setContentsMargins(2, 10, 0, 0);
    layout->addWidget(note_);
    layout->addSpacing(16);
    // Keeps the button row at the bottom when the form is given more height than it needs.
    layout->addStretch(1);
    buttons_ = FeedbackButtons::make(form);
    layout->addLayout(buttons_.row);
    // Has to follow the assignment of buttons_, whose members it connects.
    connectButtons();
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
    // The two labels differ in font size, 14 and 12.5, so they are aligned on their baselines and
    // not on their centres.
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

void FeedbackView::connectButtons()
{
    // Choosing nothing leaves the draft untouched.
    connect(buttons_.addFile, &QAbstractButton::clicked, this, [this] {
        const QStringList paths = actions_.chooseFiles(this);
        if (!paths.isEmpty())
            draft_.attachFiles(paths);
    });
    connect(buttons_.stopRetrying, &QAbstractButton::clicked, this, [this] { draft_.delivery().stopRetrying(); });
    connect(buttons_.cancel, &QAbstractButton::clicked, this, [this] { actions_.discard(); });
    connect(buttons_.discard, &QAbstractButton::clicked, this, [this] { actions_.discard(); });
    // Two mail buttons, one handler: they differ in look, not in effect. The same goes for cancel
    // and discard above.
    connect(buttons_.mailPrimary, &QAbstractButton::clicked, this, &FeedbackView::sendByEmail);
    connect(buttons_.mailPlate, &QAbstractButton::clicked, this, &FeedbackView::sendByEmail);
    connect(buttons_.send, &QAbstractButton::clicked, this, &FeedbackView::startSending);
    connect(buttons_.close, &QAbstractButton::clicked, this, [this] { actions_.close(); });
}

void FeedbackView::connectKeys()
{
    // Qt treats the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    sendKey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    auto* sendEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    for (QShortcut* key : {sendKey_, sendEnter})
        connect(key, &QShortcut::activated, this, [this] {
            // The shortcut acts through the button, so it can do nothing the button would not
            // allow at that moment. isHidden() asks about the button itself, whatever the state of
            // its parents.
            if (!buttons_.send->isHidden() && buttons_.send->isEnabled())
                buttons_.send->click();
        });
    // An enabled shortcut takes Return away from the text editor, so refreshForm switches it on
    // only in the phases where showPhase asks for it.
    returnKey_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(returnKey_, &QShortcut::activated, this, [this] {
        if (sent_)
            sent_->doneButton()->click();
        else if (!buttons_.close->isHidden())
            buttons_.close->click();
    });
}

// The view is the context of the queued call, so the call is dropped if the view is destroyed
// first.
void FeedbackView::startSending()
{
    // Queued like a task of its own: the click that started it finishes first.
    QMetaObject::invokeMethod(
        this, [this] { draft_.send(); }, Qt::QueuedConnection);
}

void FeedbackView::sendByEmail()
{
    // No message can be made from every draft; without one nothing is handed to the mail program.
    auto message = draft_.makeMessage();
    if (!message)
        return;
    if (!actions_.sendByEmail)
        return;
    // The answer may come long after, once the mail program has the draft, and after this window
    // closed: it goes to the draft, which the shell keeps meanwhile.
    actions_.sendByEmail(*message, [draft = QPointer(&draft_), discard = actions_.discard](bool taken) {
        // The lambda captures the draft weakly and a copy of discard, but not the view, so it can
        // run after the view is gone. If the draft is gone too, there is nothing left to update.
        if (!draft)
            return;
        // On failure the draft is kept and only gains a note, so the user can try again.
        if (!taken) {
            draft->setNote(
                QStringLiteral("No mail app could open a draft. Set one up in your mail app, or try again later."));
            return;
        }
        // Sent again meanwhile: that delivery decides what becomes of the draft.
        const PhaseKind kind = draft->delivery().phase().kind;
        if (kind != PhaseKind::failed && kind != PhaseKind::writing)
            return;
        // Any queued delivery is withdrawn before the draft is discarded, so that a message
        // already passed to the mail program is not uploaded as well.
        draft->delivery().withdrawQueued();
        discard();
    });
}

void FeedbackView::refresh()
{
    if (draft_.delivery().phase().kind == PhaseKind::sent)
        showSentScreen();
    else
        refreshForm();
}

void FeedbackView::showSentScreen()
{
    // The preview belongs to the form, so it closes before the screen changes.
    showPreview(false);
    // Built only once: later signals in the same phase keep the existing screen, with the date the
    // phase had at that time.
    if (!sent_) {
        sent_ = new FeedbackSent(draft_, draft_.delivery().phase().date, actions_.close, this);
        stack_->addWidget(sent_);
        stack_->setCurrentWidget(sent_);
    }
    // Return now presses Done, and the send shortcut is off because the form lies behind this
    // screen.
    returnKey_->setEnabled(true);
    sendKey_->setEnabled(false);
}

void FeedbackView::refreshForm()
{
    const FeedbackDraft::Phase& phase = draft_.delivery().phase();
    // The banner and the buttons get the same value, so they agree on whether mail is on offer.
    const bool canMail = static_cast<bool>(actions_.sendByEmail);
    editor_->refresh(phase.kind == PhaseKind::waiting);
    banner_->showText(FeedbackBanner::forPhase(phase, serviceHost_, canMail));
    note_->setText(draft_.note());
    note_->setVisible(!draft_.note().isEmpty());
    // showPhase does two jobs: it arranges the buttons for the phase and says whether plain Return
    // may press one.
    returnKey_->setEnabled(buttons_.showPhase(draft_, canMail, contentWidth));
    sendKey_->setEnabled(true);
    showPreview(draft_.previewing());
}

// Runs on every refresh, so repeated calls with the same state must change nothing.
void FeedbackView::showPreview(bool on)
{
    // A capture that has disappeared closes the preview even if the draft still asks for it.
    if (!on || !draft_.attachments().capture()) {
        if (preview_) {
            // Hidden at once but deleted later, because this can run from a click inside the
            // preview, whose code must finish before the object goes.
            preview_->hide();
            preview_->deleteLater();
        }
        return;
    }
    if (preview_)
        return;
    // Neither callback closes the dialog itself. They change the draft, and the preview goes when
    // a refresh finds previewing off; removing also detaches the capture first.
    preview_ = new CapturePreview(
        *draft_.attachments().capture(), clock_.now(), [this] { draft_.setPreviewing(false); },
        [this] {
            draft_.attachments().setAttachCapture(false);
            draft_.setPreviewing(false);
        },
        this);
    // Set before show(), since a change of modality has no effect on a window that is already
    // visible.
    preview_->setWindowModality(Qt::WindowModal);
    preview_->show();
}

void FeedbackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events can come again, for example after the window was hidden, and must not pull the
    // focus back to the message.
    if (shownOnce_)
        return;
    // Set even when the draft cannot be edited, so the focus is considered on the first showing
    // only.
    shownOnce_ = true;
    if (draft_.editable() && draft_.delivery().phase().kind != PhaseKind::sent)
        editor_->message()->setFocus();
}

void FeedbackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground().resolve(this));
}

} // namespace services
