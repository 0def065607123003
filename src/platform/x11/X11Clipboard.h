#pragma once

#include "platform/Clipboard.h"

#include <cstddef>
#include <memory>

namespace platform::x11 {

// The CLIPBOARD selection, owned by a window of ours on an X connection of its own whose thread
// answers every paste at once, whatever the main thread is doing. The process stays the owner of
// what it writes: without a clipboard manager the picture leaves with its owner.
class X11Clipboard final : public Clipboard {
    Q_OBJECT
public:
    // Null when the X server cannot be reached.
    static std::unique_ptr<X11Clipboard> open(const QByteArray& display = {});
    ~X11Clipboard() override;

    qint64 changeCount() const override { return count_; }
    qint64 clearContents() override;
    bool write(const QString& mimeType, const QByteArray& bytes) override;

    // Pieced transfers to other programs under way, and the bytes each piece carries.
    std::size_t transfersUnderWay() const;
    std::size_t chunkSize() const;

private:
    struct Owner;
    explicit X11Clipboard(std::unique_ptr<Owner> owner);
    void ownerChanged();

    std::unique_ptr<Owner> owner_;
    qint64 count_ = 0;
};

} // namespace platform::x11
