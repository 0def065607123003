#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace platform {

// The system clipboard as one item of one type. The change count is our own: it moves once per
// clearContents() and once each time another program takes the clipboard.
class Clipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 changeCount() const = 0;

    // Empties the clipboard and returns the new change count.
    virtual qint64 clearContents() = 0;

    // Puts bytes of one MIME type on the (cleared) clipboard, served as they are to every paste.
    // False when the write did not take.
    virtual bool write(const QString& mimeType, const QByteArray& bytes) = 0;

Q_SIGNALS:
    void changeCountChanged(qint64 count);
};

} // namespace platform
