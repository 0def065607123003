#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace look {
class OzryPhoto;
}

namespace settings {

// The Feedback group's row: the maker's picture (when the program has one), what writing to him is
// for, and the button that opens the feedback window.
class FeedbackRow final : public QWidget {
    Q_OBJECT
public:
    FeedbackRow(std::function<void()> write, QWidget* parent = nullptr);

    static inline const QString text = QStringLiteral(
        "Bugs, ideas, anything. I make Quillbox alone and read every message myself.");

    // None when the program has no picture of the maker.
    look::OzryPhoto* photo() const { return photo_; }
    QAbstractButton* writeButton() const { return write_; }

private:
    look::OzryPhoto* photo_ = nullptr;
    QAbstractButton* write_ = nullptr;
};

} // namespace settings
