#pragma once

#include "look/DynamicColor.h"
#include "platform/PointerWatch.h"

#include <QAbstractButton>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace look {

// A small "information" button. Pointing at it shows a floating panel beside it; a click pins the
// panel open. Unless pinned, the panel closes a quarter of a second after the pointer has left the
// button and the panel; Escape, a click anywhere else (also in another program), the button's
// window closing and the button being hidden close it in any case. The panel never takes the focus.
class InfoControl final : public QAbstractButton {
    Q_OBJECT
public:
    // Makes the panel's contents, anew each time it opens; the panel owns what it returns.
    using Contents = std::function<QWidget*()>;

    static constexpr std::chrono::milliseconds closeDelay{250};

    InfoControl(const QString& label, platform::Clock& clock, platform::PointerWatch& outsideClicks,
                QWidget* parent = nullptr);
    ~InfoControl() override;

    // The side the panel tries first: right, above, or (bottom and left) below.
    Qt::Edge preferredEdge() const { return preferredEdge_; }
    void setPreferredEdge(Qt::Edge edge) { preferredEdge_ = edge; }
    void setContents(Contents contents) { contents_ = std::move(contents); }
    const QString& label() const { return label_; }
    // The symbol's colour; none: the palette's text colour.
    void setContentTintColor(std::optional<DynamicColor> tint);

    // Opens the panel unless it is open or the button is not in a visible window.
    void showInfo();
    // Closes the panel and ends everything that belongs to it. (The button itself stays.)
    void close();

    QWidget* info() const { return info_.data(); }
    bool isPinned() const { return pinned_; }
    bool isHovered() const { return hovered_; }
    bool isOverInfo() const { return overInfo_; }

    // Where a panel of `size` opens for a button at `button` (both in global coordinates) on a screen
    // whose available area is `screenArea`.
    static QPointF panelOrigin(const QRectF& button, const QRectF& screenArea, const QSizeF& size, Qt::Edge preferred);

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleInfo();
    void scheduleClose();
    bool isInsideButton(const QPointF& global) const;
    // Events of the whole program while the panel is open.
    bool monitor(QObject* watched, QEvent* event);

    QString label_;
    platform::Clock& clock_;
    platform::PointerWatch& outsideClicks_;
    Qt::Edge preferredEdge_ = Qt::BottomEdge;
    Contents contents_;
    std::optional<DynamicColor> tint_;

    QPointer<QWidget> info_;
    QPointer<QWidget> host_;
    bool monitoring_ = false;
    std::unique_ptr<platform::PointerWatch::Subscription> outsideWatch_;
    bool hovered_ = false;
    bool overInfo_ = false;
    bool pinned_ = false;
    std::unique_ptr<platform::Timer> pendingClose_;
};

} // namespace look
