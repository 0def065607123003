/*
 * Turns the draft's attachments into a row of small widgets that are thrown away and made anew.
 * rebuild compares the state, written as a string by key(), with that of the last build, and on a
 * difference deletes the chips, adds the capture and then the files, and links them into the Tab
 * order. The chips keep no state of their own: a click changes the draft, and the row shows it at
 * the next rebuild.
 */
#include "services/FeedbackChips.h"

#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "services/FeedbackPieces.h"

#include <QHBoxLayout>
#include <QLabel>

namespace services {

namespace Palette = look::Palette;

// The draft and the rule are kept by reference and pointer, so both must outlive this widget.
FeedbackChips::FeedbackChips(FeedbackDraft& draft, QWidget* rule, QWidget* parent)
    : QWidget(parent), draft_(draft), rule_(rule)
{
    flow_ = new ChipFlow(6, this);
    flow_->setContentsMargins(8, 8, 8, 8);
}

void FeedbackChips::rebuild(QWidget* before, QWidget* after)
{
    const QString key = this->key();
    // An equal key also skips the Tab order, so passing other neighbours has no effect until the
    // attachments change.
    if (key == key_)
        return;
    key_ = key;
    // takeAt hands the item to the caller, and deleting an item does not delete its widget, so
    // both are deleted, the widget first while the item can still name it.
    while (QLayoutItem* item = flow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const FeedbackAttachments& attachments = draft_.attachments();
    const auto& capture = attachments.capture();
    // A capture that is switched off still counts, because the row then offers it with a button.
    const bool any = capture || !attachments.files().empty();
    rule_->setVisible(any);
    setVisible(any);
    if (!any)
        return;

    if (capture) {
        if (attachments.attachCapture())
            addCaptureChip(*capture);
        else
            addAttachCaptureButton(capture->image);
    }
    for (const auto& file : attachments.files())
        addFileChip(file);
    // Shown now, not when the layout gets round to it: the chips are what the draft holds now.
    QWidget* previous = before;
    // setTabOrder places its second widget right after its first, so the links are made from front
    // to back. With a capture and one file, Tab goes from before to the thumbnail, the capture's
    // remove mark, the file's remove mark and then after.
    for (int i = 0; i < flow_->count(); ++i) {
        QWidget* chip = flow_->itemAt(i)->widget();
        chip->show();
        QList<QAbstractButton*> buttons = chip->findChildren<QAbstractButton*>();
        // findChildren looks only below the chip, and the button that offers the capture is itself
        // the chip.
        if (auto* button = qobject_cast<QAbstractButton*>(chip))
            buttons.prepend(button);
        for (QAbstractButton* button : buttons)
            if (button->focusPolicy() != Qt::NoFocus) {
                setTabOrder(previous, button);
                previous = button;
            }
    }
    setTabOrder(previous, after);
    updateGeometry();
}

// Whatever decides the look of a chip must be part of this string, or a change to it leaves the
// old chips standing. An attached, encoded capture within the limit, in an editable draft without
// files, gives 1;1;1;1;0.
QString FeedbackChips::key() const
{
    const FeedbackAttachments& attachments = draft_.attachments();
    const auto& capture = attachments.capture();
    QStringList key{QString::number(attachments.attachCapture()), QString::number(draft_.editable()),
                    QString::number(capture.has_value()), QString::number(capture && capture->file),
                    QString::number(attachments.captureTooLarge())};
    // The id stands for the file and its name. The size is listed as well because reading the file
    // can record a new one under the same id.
    for (const auto& file : attachments.files())
        key << file.id.toString() << QString::number(file.size) << QString::number(attachments.fileTooLarge(file.id));
    return key.join(QLatin1Char(';'));
}

// Returns an empty box as a child of this widget; the caller fills it and adds it to flow_. Danger
// is fixed when the chip is built, while the colours are resolved at each paint.
QWidget* FeedbackChips::newChip(bool danger)
{
    auto* chip = new PaintedBox(this);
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

void FeedbackChips::addCaptureChip(const FeedbackDraft::Capture& capture)
{
    // QImage shares its pixels, so this copy is cheap and keeps the picture alive for the
    // thumbnail's painter even if the draft lets go of its own.
    const QImage image = capture.image;
    const bool danger = draft_.attachments().captureTooLarge();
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
    // Until the encoded file arrives there is no size to show, only the ellipsis; the arrival
    // changes the key and so brings the real size.
    auto* size = plainLabel(capture.file ? formatByteCount(capture.file->data.size()) : QStringLiteral("…"),
                            look::systemFont(12), (danger ? Palette::danger() : Palette::textSecondary()).resolve(this),
                            chip);
    size->setObjectName(QStringLiteral("captureSize"));
    row->addWidget(size);
    auto* remove = PictureButton::removeMark(QStringLiteral("Remove last capture"), chip);
    remove->setObjectName(QStringLiteral("removeCapture"));
    // This only switches the capture off. The draft still holds it, so the next rebuild offers it
    // again with the attach button.
    connect(remove, &QAbstractButton::clicked, this, [this] { draft_.attachments().setAttachCapture(false); });
    row->addWidget(remove);
    flow_->addWidget(chip);
}

void FeedbackChips::addAttachCaptureButton(const QImage& image)
{
    const QFont font = look::systemFont(12.5, QFont::Medium);
    // The terms are the left inset, the thumbnail, the gap, the text and the right inset, so a
    // text of 110 makes a button 172 wide. The painter below uses the same offsets and the same
    // font.
    const int width = 4 + 38 + 8 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Attach last capture")) + 12;
    auto* button = new PictureButton(
        QSize(width, 32),
        [this, image, font](QPainter& painter, const QRectF& rect) {
            paintRoundedBox(painter, rect, 8, Qt::transparent, Palette::hairline().resolve(this), 1, true);
            // save and restore keep the lower opacity to the thumbnail; the text is drawn at full
            // strength.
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
        this);
    button->setObjectName(QStringLiteral("attachCapture"));
    button->setAccessibleName(QStringLiteral("Attach last capture"));
    // The capture takes one of the four places, so it can join three files at most.
    button->setEnabled(draft_.editable() && draft_.attachments().files().size() <= 3);
    connect(button, &QAbstractButton::clicked, this, [this] { draft_.attachments().setAttachCapture(true); });
    flow_->addWidget(button);
}

void FeedbackChips::addFileChip(const FeedbackDraft::Attached& file)
{
    const bool danger = draft_.attachments().fileTooLarge(file.id);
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
    // The icon borrows PictureButton only for its painting. Without focus it stays out of the Tab
    // chain that rebuild makes, and mouse events pass through it to the chip.
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    const QFont nameFont = look::systemFont(12.5, QFont::Medium);
    // Cutting the middle keeps the start of the name and its extension readable within 160 pixels;
    // the tooltip holds the whole name.
    auto* name = plainLabel(QFontMetrics(nameFont).elidedText(file.name, Qt::ElideMiddle, 160), nameFont,
                            Palette::textPrimary().resolve(this), chip);
    name->setToolTip(look::plainToolTip(file.name));
    row->addWidget(name);
    row->addWidget(plainLabel(formatByteCount(file.size), look::systemFont(12),
                              (danger ? Palette::danger() : Palette::textSecondary()).resolve(this), chip));
    // The file's name is part of the label so that a screen reader can tell several remove marks
    // apart.
    auto* remove = PictureButton::removeMark(QStringLiteral("Remove ") + file.name, chip);
    // The id is copied because file refers to an entry of the draft's list that may have moved or
    // gone by the time of the click.
    const QUuid id = file.id;
    connect(remove, &QAbstractButton::clicked, this, [this, id] { draft_.attachments().remove(id); });
    row->addWidget(remove);
    flow_->addWidget(chip);
}

} // namespace services
