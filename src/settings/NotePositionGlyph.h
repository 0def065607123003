#pragma once

#include "prefs/Preferences.h"

#include <QPushButton>

class QPainter;

namespace settings {

class SegmentStyle;

// A small screen with the note on it, along the top at the position: 18 by 13 points.
void paintNotePositionGlyph(QPainter& painter, const QPointF& topLeft, prefs::NotePosition position,
                            const QColor& colour);
// Where the note's bar is in a glyph whose top-left corner is at the origin.
QRectF notePositionBar(prefs::NotePosition position);

// One choice of the note's position: the glyph and the position's name on a segment.
class NotePositionButton final : public QPushButton {
    Q_OBJECT
public:
    NotePositionButton(prefs::NotePosition position, QWidget* parent = nullptr);

    prefs::NotePosition position() const { return position_; }
    bool isSelected() const;
    void setSelected(bool selected);

    static QString title(prefs::NotePosition position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    prefs::NotePosition position_;
    SegmentStyle* style_;
};

} // namespace settings
