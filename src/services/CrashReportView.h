#pragma once

#include "platform/Expected.h"
#include "services/CrashReportDetails.h"
#include "services/CrashReportUpload.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QPlainTextEdit;

namespace shell::look {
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
    using Upload = std::function<void(const CrashDetails&, std::function<void(CrashUploadResult)>)>;

    CrashReportView(CrashDetails report, Remove remove, std::function<void()> close, Upload upload,
                    QWidget* parent = nullptr);

    // The dialog for `report` of `reports`, sending to the configured service.
    static CrashReportView* offer(CrashReports& reports, CrashDetails report, std::function<void()> close);

    static inline const QString deliveryError =
        QStringLiteral("Could not confirm delivery. Your report is saved. You can try again.");
    static inline const QString discardError = QStringLiteral("Could not discard this report.");

    void send();
    void discard();

    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    const QString& error() const { return error_; }
    QString title() const;
    QString summary() const;

private:
    void refresh();

    CrashDetails report_;
    Remove remove_;
    std::function<void()> close_;
    Upload upload_;
    bool sending_ = false;
    bool sent_ = false;
    QString error_;

    shell::look::TextBlock* title_;
    QWidget* offered_;
    QPlainTextEdit* details_;
    shell::look::TextBlock* errorLine_;
    QWidget* buttons_;
    QAbstractButton* sendButton_;
    QWidget* received_;
};

} // namespace services
