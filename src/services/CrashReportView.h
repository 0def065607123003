#pragma once

#include "platform/Expected.h"
#include "services/CrashReportDetails.h"
#include "services/CrashReportUpload.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QPlainTextEdit;

namespace look {
class TextBlock;
}

namespace services {

class CrashReports;

// The window that offers a crash report of the previous run: every field that will be sent, Send
// and Discard. The file goes only after a confirmed upload or on Discard.
class CrashReportView final : public QWidget {
    Q_OBJECT
public:
    using Remove = std::function<platform::Expected<platform::Done, QString>()>;
    // Answers on context's thread while context lives.
    using Upload = std::function<void(const CrashDetails&, QObject* context, std::function<void(CrashUploadResult)>)>;

    // Without an upload this copy has no service: the report can be kept ("Keep" closes) or discarded.
    CrashReportView(CrashDetails report, Remove remove, std::function<void()> close, Upload upload,
                    QWidget* parent = nullptr);

    // The dialog for `report` of `reports`, sending to `endpoint`; an empty one means no service.
    static CrashReportView* offer(CrashReports& reports, CrashDetails report, const QUrl& endpoint,
                                  platform::Clock& clock, std::function<void()> close);

    static inline const QString deliveryError = QStringLiteral(
        "Could not confirm delivery. Your report is saved. You can try again.");
    static inline const QString discardError = QStringLiteral("Could not discard this report.");
    static inline const QString noServiceText = QStringLiteral(
        "This copy of Quillbox has no service to send crash reports to. Keep the report, or discard it.");

    void send();
    void discard();

    bool canSend() const { return static_cast<bool>(upload_); }
    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    const QString& error() const { return error_; }
    QString title() const;
    QString summary() const;

private:
    QWidget* buildOffered();
    QWidget* buildDetailsBox();
    QWidget* buildReceived();
    void refresh();

    CrashDetails report_;
    Remove remove_;
    std::function<void()> close_;
    Upload upload_;
    bool sending_ = false;
    bool sent_ = false;
    QString error_;

    look::TextBlock* title_;
    QWidget* offered_;
    QPlainTextEdit* details_;
    look::TextBlock* errorLine_;
    QWidget* buttons_;
    QAbstractButton* sendButton_;
    QWidget* received_;
};

} // namespace services
