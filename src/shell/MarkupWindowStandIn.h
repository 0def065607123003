#pragma once

// Stand-in for the markup editor until it is built: one window with the picture, the destination
// line and the two ways out, Copy (the picture as it came, no marks) and Cancel. It keeps the
// contract the shell relies on: one finish per way out, Copy again after a failed copy, and closing
// itself only when the copy reached the clipboard. The real editor replaces this file whole.

#include "capture/CapturedFrame.h"
#include "capture/NumberTrail.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class QPushButton;

namespace shell {

class MarkupWindow final : public QObject {
    Q_OBJECT
public:
    using Finish = std::function<void(std::optional<capture::CapturedFrame>)>;

    MarkupWindow(capture::CapturedFrame frame, QString destination, std::optional<capture::NumberTrail> trail,
                 std::optional<qint64> origin, Finish finish, QObject* parent = nullptr);
    ~MarkupWindow() override;

    void show();
    void copyFinished(bool ok);

    QWidget* panel() const { return panel_.get(); }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* cancelButton() const { return cancel_; }
    const std::optional<qint64>& origin() const { return origin_; }
    const std::optional<capture::NumberTrail>& numberTrail() const { return trail_; }
    bool copying() const { return copying_; }

    // Hands activation back to the application the window was opened over; installed by the owner.
    std::function<void(qint64 processID)> handBack = [](qint64) {};

private:
    void copy();
    void cancel();

    capture::CapturedFrame frame_;
    std::optional<capture::NumberTrail> trail_;
    std::optional<qint64> origin_;
    Finish finish_;
    std::unique_ptr<QWidget> panel_;
    QPushButton* copy_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool copying_ = false;
    bool finished_ = false;
};

} // namespace shell
