#pragma once

#include "capture/CaptureDelivery.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"
#include "capture/PickerCatalogue.h"
#include "platform/Clock.h"
#include "platform/Task.h"
#include "platform/Trace.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace capture {

class CaptureProviding;
class ScreenRecordingPermission;

// Why the catalogue is read.
enum class CatalogueReason { opening, sourcesChanged, retry };

// The state machine behind the window picker: the catalogue, the search, the selection with its
// preview, and the commit it hands to the delivery. Main thread only. The picker reads the state
// below and redraws on onChange; nothing outside the session writes it.
class CaptureSession final : public QObject, private CaptureDelivery::Picker {
public:
    struct Preview {
        struct Frame {
            CapturedFrame frame;
        };
        struct Failed {
            QString message;
        };
        struct Empty {};
        struct Loading {};

        std::variant<Frame, Failed, Empty, Loading> state = Empty{};

        template <class T>
        bool is() const
        {
            return std::holds_alternative<T>(state);
        }
    };

    using ArmPaste = CaptureDelivery::ArmPaste;

    CaptureSession(CaptureProviding& engine, ScreenRecordingPermission& permission, CaptureDelivery& delivery,
                   platform::Clock::Duration delay, platform::Clock& clock, platform::Trace& trace,
                   QObject* parent = nullptr);
    // Work still under way keeps running and finds the session gone; nothing is cancelled here.
    ~CaptureSession() override;

    // Installed by the owner once; each does nothing until then.
    std::function<void()> onChange = [] {};
    std::function<void()> onDismiss = [] {};
    std::function<void(const CapturedFrame&, const ArmPaste&)> onMarkup = [](const CapturedFrame&, const ArmPaste&) {};

    void open(const std::function<void()>& present, ArmPaste arm = {});
    // Also abandons the delivery under way.
    void close() override;
    void refreshCatalogue(CatalogueReason reason);
    std::vector<CaptureSource> filteredSources() const;
    void setQuery(const QString& text);
    void select(const std::optional<CaptureSource>& source, bool force = false);
    void moveSelection(int offset);
    void accept(bool markup);
    void showScreenAccessNeeded();
    void requestPreview() override;

    // State read by the picker and the owner.
    bool isOpen() const override { return isOpen_; }
    // A commit or a picture file being opened: the list takes no input meanwhile.
    bool busy() const { return delivery_.busy(); }
    bool loading() const { return catalogue_.loading(); }
    bool needsScreenAccess() const { return catalogue_.needsScreenAccess(); }
    bool markup() const { return markup_; }
    const std::vector<CaptureSource>& sources() const { return catalogue_.sources(); }
    const QString& query() const { return catalogue_.query(); }
    const std::optional<CaptureSource>& selected() const { return selected_; }
    const Preview& preview() const { return preview_; }
    const std::optional<QString>& catalogueError() const { return catalogue_.error(); }
    const ArmPaste& arm() const { return arm_; }
    const CaptureDelivery& delivery() const { return delivery_; }

private:
    bool previewRunning() const override { return previewRunning_; }
    void missingAccess() override;
    void deliver(const CapturedFrame& frame);

    void catalogueArrived(const QUuid& session, const platform::CancelToken& token,
                          const CaptureResult<std::vector<CaptureSource>>& result);
    void previewArrived(const QUuid& selection, const CaptureSource& source, const CaptureResult<CapturedFrame>& result);

    ScreenRecordingPermission& permission_;
    CaptureProviding& engine_;
    CaptureDelivery& delivery_;
    platform::Clock::Duration delay_;
    platform::Clock& clock_;
    platform::Trace& trace_;
    std::optional<platform::TaskHandle> catalogueTask_;
    std::unique_ptr<platform::Timer> debounce_;
    bool previewRunning_ = false;
    QUuid selectionVersion_ = QUuid::createUuid();
    QUuid sessionVersion_ = QUuid::createUuid();
    bool requested_ = false;
    bool markup_ = false;
    bool isOpen_ = false;
    PickerCatalogue catalogue_;
    std::optional<CaptureSource> selected_;
    Preview preview_;
    ArmPaste arm_;
};

} // namespace capture
