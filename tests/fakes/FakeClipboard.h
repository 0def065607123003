#pragma once

#include "platform/Clipboard.h"

namespace fakes {

// A clipboard in memory. Tests script a refused write and other programs taking the clipboard.
class FakeClipboard final : public platform::Clipboard {
    Q_OBJECT
public:
    qint64 changeCount() const override { return count; }
    qint64 clearContents() override
    {
        type.clear();
        bytes.clear();
        ++count;
        Q_EMIT changeCountChanged(count);
        return count;
    }
    bool write(const QString& mimeType, const QByteArray& data) override
    {
        ++writeCalls;
        if (refuseWrites)
            return false;
        type = mimeType;
        bytes = data;
        return true;
    }

    // Another program takes the clipboard.
    void foreignChange(const QString& mimeType = QStringLiteral("text/plain"), const QByteArray& data = "x")
    {
        type = mimeType;
        bytes = data;
        ++count;
        Q_EMIT changeCountChanged(count);
    }

    qint64 count = 0;
    bool refuseWrites = false;
    int writeCalls = 0;
    QString type;
    QByteArray bytes;
};

} // namespace fakes
