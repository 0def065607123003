#pragma once

#include "picker/PickerBehavior.h"
#include "picker/PickerRows.h"
#include "picker/PickerWidgets.h"
#include "platform/SpareMemory.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QKeyEvent;
class QImage;
class QScreen;

namespace capture {
class CaptureEngine;
}

namespace look {
class LineLabel;
} // namespace look

namespace platform {
class Clock;
class KeyboardLayout;
class PanelWindows;
class Screen;
} // namespace platform

namespace picker {

class Motion;
class PeekOverlay;
class PickerSearchField;
class SearchPanel;

// The window list: a frameless panel over the capture session, with the search row, the rows (or
// the recovery view when the catalogue failed) and the footer of key hints and the destination. It
// never captures: it shows the session and turns keys, hovers and clicks into its operations. Its
// widgets are built at the first opening (a program that is only started lays out no text and loads
// no fonts for them) and reused for every later one.
class WindowPicker final : public QObject {
    Q_OBJECT
public:
    struct Platform {
        platform::Clock& clock;
        platform::KeyboardLayout& keyboardLayout;
        platform::PanelWindows& windows;
        qint64 ownProcessID = 0;
        // Tells the display of the panel's screen (panelArea); without it the panel has no area.
        platform::Screen* displays = nullptr;
        // Takes the still behind the peek; without it the peek has none.
        capture::CaptureEngine* engine = nullptr;
        // Where the hidden panel's surface is given back at a rest; without it the surface stays.
        platform::SpareMemory* spareMemory = nullptr;
    };

    // Where the panel stands: its display and its rectangle in points from that display's top-left.
    struct PanelArea {
        quint32 displayID = 0;
        QRectF rect;
        bool operator==(const PanelArea&) const = default;
    };

    static constexpr std::chrono::milliseconds fadeInDuration{120};

    WindowPicker(capture::CaptureSession& session, Platform platform, QObject* parent = nullptr);
    ~WindowPicker() override;

    // Shows the panel unless it is shown already; `returnTo` gets activation back at dismissal.
    void show(std::optional<qint64> returnTo, quint32 timestamp = 0);
    void refresh();
    void dismiss();
    void updateLevel();
    void focusSearch(quint32 timestamp = 0);
    QString destinationText() const;
    // None while the panel is hidden or not fully opaque, while the peek is up, or when its screen
    // has no display.
    std::optional<PanelArea> panelArea() const;

    std::function<void()> onScreenAccess = [] {};
    std::function<void()> onCapturePanel = [] {};
    // The shell takes it when a commit opens the markup editor.
    std::optional<qint64> returnTo;

    // Views and state, for the owner and for tests; the views are built when first asked for.
    PickerWidgets& widgets();
    SearchPanel* panel() { return widgets().panel(); }
    PickerSearchField* search() { return widgets().search(); }
    look::LineLabel* count() { return widgets().count(); }
    QPushButton* accessButton() { return widgets().accessButton(); }
    // Whether the panel is on screen; false until it is first built.
    bool panelVisible() const;
    const PickerBehavior& behavior() const { return *behavior_; }
    PeekOverlay& peek() const { return *peek_; }
    bool above() const { return above_; }

    // The window manager has given the shown panel the focus.
    void didGetFocus();
    // Activation of the program changed.
    void didActivate();
    void didDeactivate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Turns the widgets' keys, edits, hovers, clicks and buttons into the session's operations.
    void connectWidgets();
    void fit(const std::vector<capture::CaptureSource>& filtered);
    PickerKey keyOf(const QKeyEvent* event) const;
    bool showPeek(const capture::CapturedFrame& frame);
    std::optional<quint32> displayOf(QScreen* screen) const;
    void takeStill(QScreen* screen, std::function<void(QImage)> done);

    capture::CaptureSession& session_;
    Platform platform_;
    std::unique_ptr<PickerWidgets> widgets_;
    std::shared_ptr<platform::SpareMemory::Keeper> surface_;
    std::unique_ptr<PeekOverlay> peek_;
    std::unique_ptr<Motion> fade_;
    std::unique_ptr<PickerBehavior> behavior_;
    std::optional<QRectF> screen_;
    qreal rowHeight_ = 32;
    bool above_ = false;
    bool levelSet_ = false;
    // The panel has been the active window since it was last shown. Until then a deactivation is
    // the end of an earlier focus (Qt reports a focus loss only after a short wait), not the user
    // leaving this list.
    bool activeSinceShow_ = false;
};

} // namespace picker
