#pragma once

#include "platform/Clipboard.h"

class QClipboard;

namespace platform::x11 {

// The clipboard over QClipboard. The process stays the owner of what it writes: without a clipboard
// manager the picture leaves with its owner.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject* parent = nullptr);

    qint64 changeCount() const override { return count_; }
    qint64 clearContents() override;
    bool write(const QString& mimeType, const QByteArray& bytes) override;

private:
    void systemChanged();

    QClipboard* clipboard_;
    qint64 count_ = 0;
    bool ownChange_ = false;
};

} // namespace platform::x11
