#include "platform/x11/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform::x11 {

QtClipboard::QtClipboard(QObject* parent)
    : Clipboard(parent), clipboard_(QGuiApplication::clipboard())
{
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            systemChanged();
    });
}

void QtClipboard::systemChanged()
{
    // Our own clear and write also report a change; only another owner counts.
    if (ownChange_ || clipboard_->ownsClipboard())
        return;
    ++count_;
    Q_EMIT changeCountChanged(count_);
}

qint64 QtClipboard::clearContents()
{
    ownChange_ = true;
    clipboard_->clear(QClipboard::Clipboard);
    ownChange_ = false;
    ++count_;
    Q_EMIT changeCountChanged(count_);
    return count_;
}

bool QtClipboard::write(const QString& mimeType, const QByteArray& bytes)
{
    if (mimeType.isEmpty() || bytes.isEmpty())
        return false;
    auto* data = new QMimeData;
    // setData keeps the encoded bytes and serves them as they are; setImageData would re-encode per paste.
    data->setData(mimeType, bytes);
    ownChange_ = true;
    clipboard_->setMimeData(data, QClipboard::Clipboard);
    ownChange_ = false;
    if (!clipboard_->ownsClipboard())
        return false;
    const QMimeData* now = clipboard_->mimeData(QClipboard::Clipboard);
    return now && now->hasFormat(mimeType);
}

} // namespace platform::x11
