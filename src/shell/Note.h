#pragma once

#include "shell/NoteButton.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace shell {

// A capture's picture as a note shows it: scaled once, when the note is made, to fill 62 × 42 points
// at the given pixels per point (cropped to that shape, aspect kept). Drawing it never scales again.
class NoteThumbnail {
public:
    static constexpr QSize size{62, 42};

    NoteThumbnail(const QImage& picture, qreal pixelRatio);

    // Pixels of size × pixelRatio, carrying that ratio.
    const QImage& image() const { return image_; }

private:
    QImage image_;
};

// One note: what it says and what its buttons do. Made anew for every note.
struct Note {
    QString title;
    // Empty: no second line.
    QString detail;
    // None: the paw mark stands at the leading edge instead.
    std::optional<NoteThumbnail> thumbnail;
    // None: no button row at all.
    std::shared_ptr<NoteButton> button;
    // Shown, before the follow-up button, only together with `button`.
    std::function<void()> markUp;
    // Run by the close button, and before the action of either button.
    std::function<void()> dismiss;
};

} // namespace shell
