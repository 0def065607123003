#pragma once

#include "look/DynamicColor.h"
#include "services/FeedbackDraft.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLayout>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace services {

// "captured 2 minutes ago", "captured in 3 hours": whole units, rounded down, as a file manager says it.
QString relativeTimeText(const QDateTime& date, const QDateTime& now);
// "2880 × 1800 · PNG · 1.9 MB · captured 2 minutes ago"; format and size only once encoded.
QString captureDetailsLine(const FeedbackDraft::Capture& capture, const QDateTime& now);

// A rounded rectangle with its border drawn inside the edge; a clear colour draws nothing.
void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                     qreal borderWidth = 1, bool dashed = false);

// Multiplies the colour's own opacity.
QColor withAlpha(QColor color, qreal alpha);
// A label that shows its text as it is, in one font and colour.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// The capture's picture filling a small rounded frame.
void drawThumbnail(QPainter& painter, const QRectF& rect, const QImage& image, const QColor& border);

// A rounded box with a border that its owner chooses at paint time.
class PaintedBox final : public QWidget {
public:
    std::function<void(QPainter&, const QRectF&)> paint;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain button that draws a picture: the capture's thumbnail or a symbol.
class PictureButton final : public QAbstractButton {
public:
    PictureButton(QSize size, std::function<void(QPainter&, const QRectF&)> draw, QWidget* parent);
    // The small cross that removes an attachment; label names what it removes.
    static PictureButton* removeMark(const QString& label, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&, const QRectF&)> draw_;
};

// The small key cap drawn at the end of a keyed button.
struct KeyCap {
    QString key;
    bool onTrail = false;

    static QFont font();
    QSizeF size() const;
    // foreground: the colour of the label around it.
    void paint(QPainter& painter, const QRectF& rect, const QColor& foreground, look::ColorScheme scheme) const;
};

// How one feedback button is drawn, from its state.
struct FeedbackButtonFace {
    enum class Kind { primary, plate, quiet };

    QString label;
    Kind kind = Kind::plate;
    bool keyed = false;
    KeyCap cap;     // drawn when keyed
    QString symbol; // a leading picture, or none
    bool enabled = true;
    bool pressed = false;

    static constexpr qreal height = 32;
    static constexpr qreal cornerRadius = 8;
    QFont font() const;
    qreal leading() const { return kind == Kind::quiet ? 8 : 14; }
    qreal trailing() const { return keyed ? 7 : kind == Kind::quiet ? 10 : 14; }
    const look::DynamicColor* fill() const;
    const look::DynamicColor* border() const;
    const look::DynamicColor& labelColor() const;
    QSize sizeHint() const;
    void paint(QPainter& painter, const QRectF& rect, look::ColorScheme scheme) const;
};

// A push button with a feedback face.
class FeedbackButton final : public QAbstractButton {
    Q_OBJECT
public:
    using Kind = FeedbackButtonFace::Kind;

    FeedbackButton(const QString& label, Kind kind, QWidget* parent = nullptr);
    // The title with the Return key cap, 10 apart; the button answers Return where its owner says.
    static FeedbackButton* keyedLabel(const QString& title, bool onTrail, Kind kind, QWidget* parent = nullptr);

    FeedbackButtonFace& face() { return face_; }
    FeedbackButtonFace currentFace() const;
    // Applies a changed face (title, kind, cap) and lays the button out again.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    FeedbackButtonFace face_;
};

// A check box drawn as a 16-point rounded box beside its two-line label.
class FeedbackCheckbox final : public QAbstractButton {
    Q_OBJECT
public:
    FeedbackCheckbox(const QString& title, QWidget* parent = nullptr);
    void setDetail(const QString& detail);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString detail_;
};

// Lines up items at their own size, left to right, starting a new row when the next one does not fit.
class ChipFlow final : public QLayout {
public:
    struct Row {
        std::vector<int> items;
        qreal y = 0;
        qreal width = 0;
        qreal height = 0;
    };

    explicit ChipFlow(qreal spacing, QWidget* parent = nullptr);
    ~ChipFlow() override;

    // The rows for a width (none: unbounded) and the items' ideal sizes.
    static std::vector<Row> rows(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing);
    static QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing);
    // The top-left corner of every item inside bounds.
    static std::vector<QPointF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, qreal spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> sizes() const;
    std::vector<QLayoutItem*> items_;
    qreal spacing_;
};

// The sheet that shows the last capture before it goes.
class CapturePreview final : public QDialog {
    Q_OBJECT
public:
    CapturePreview(const FeedbackDraft::Capture& capture, const QDateTime& now, std::function<void()> keep,
                   std::function<void()> remove, QWidget* parent = nullptr);

    static QString accessibleLabel(const FeedbackDraft::Capture& capture);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace services
