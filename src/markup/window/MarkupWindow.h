#pragma once

#include "capture/CapturedFrame.h"
#include "capture/NumberTrail.h"
#include "markup/MarkupDocument.h"
#include "platform/Services.h"

#include <QObject>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QKeyEvent;

namespace markup {

class BackdropPanel;
class BackdropThumbnail;
class MarkupCanvas;
class MarkupEditor;
class MarkupFooter;
class MarkupToolbar;

// Where the window opens: sized to the picture (never above its size in points) within the
// visible area, centred in it, and no narrower than `leastWidth` where there is room. `visible` is
// in top-left points.
QRectF markupWindowFrame(const QRectF& visible, QSizeF picturePoints, qreal leastWidth = 920);

// Opening the backdrop panel widens the window by up to the panel's width and makes a short one up
// to 714 tall, around its centre and within the visible area. `grown` undoes it later.
struct BackdropGrowth {
    QRectF frame;
    QSizeF grown;
};
BackdropGrowth growForBackdrop(const QRectF& frame, const QRectF& visible);
QRectF shrinkAfterBackdrop(const QRectF& frame, QSizeF grown);

// The window itself. While a copy is being delivered it drops presses, keys and scrolling (releases,
// drags and moves still pass), so the document stays as it was copied.
class MarkupPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 18;

    MarkupPanel();
    ~MarkupPanel() override;

    bool copying = false;
    std::function<bool(QKeyEvent*)> onKey = [](QKeyEvent*) { return false; };
    // Closing the window by the window manager's means is a cancel.
    std::function<void()> onClose = [] {};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// One open markup window: the editor of one captured frame with its toolbar, picture, backdrop
// panel and footer. Copy hands the rendered picture to `finish` and waits for copyFinished; Cancel
// hands none. Each way out calls `finish` once.
class MarkupWindow final : public QObject {
    Q_OBJECT
public:
    using Finish = std::function<void(std::optional<capture::CapturedFrame>)>;

    MarkupWindow(const platform::Services& services, capture::CapturedFrame frame, QString destination,
                 std::optional<capture::NumberTrail> trail, std::optional<qint64> origin, Finish finish,
                 QObject* parent = nullptr);
    ~MarkupWindow() override;

    void show();
    void copy();
    void cancel();
    void copyFinished(bool ok);

    QWidget* panel() const;
    MarkupPanel* markupPanel() const { return panel_.get(); }
    MarkupEditor& editor() const { return *editor_; }
    MarkupToolbar* toolbar() const { return toolbar_; }
    MarkupFooter* footer() const { return footer_; }
    MarkupCanvas* canvas() const { return canvas_; }
    QWidget* side() const { return side_; }
    BackdropPanel* backdropPanel() const { return backdropPanel_; }
    const BackdropThumbnail& thumbnail() const { return *thumbnail_; }
    QAbstractButton* copyButton() const;
    QAbstractButton* cancelButton() const;
    const std::optional<qint64>& origin() const { return origin_; }
    const std::optional<capture::NumberTrail>& numberTrail() const;
    bool copying() const { return panel_->copying; }
    QSizeF grown() const { return grown_; }

    // Hands activation back to the application the window was opened over; installed by the owner.
    std::function<void(qint64 processID)> handBack = [](qint64) {};
    // The visible area of the screen a frame lies on, in top-left points; the screens' by default.
    std::function<QRectF(const QRectF& frame)> visibleArea;
    // The visible area of the screen under the pointer.
    std::function<QRectF()> pointerArea;

private:
    bool forwardKey(QKeyEvent* event);
    void showBackdropPanel(bool show);
    void scheduleThumbnail();
    void refreshThumbnail();
    void closeAndHandBack();
    void setFrame(const QRectF& frame);

    platform::Services services_;
    std::unique_ptr<MarkupPanel> panel_;
    std::unique_ptr<BackdropThumbnail> thumbnail_;
    std::unique_ptr<MarkupEditor> editor_;
    MarkupCanvas* canvas_ = nullptr;
    MarkupToolbar* toolbar_ = nullptr;
    MarkupFooter* footer_ = nullptr;
    QWidget* side_ = nullptr;
    BackdropPanel* backdropPanel_ = nullptr;
    std::optional<qint64> origin_;
    Finish finish_;
    std::optional<MarkupDocument> thumbnailOf_;
    bool thumbnailDue_ = false;
    QSizeF grown_;
    bool finished_ = false;
};

} // namespace markup
