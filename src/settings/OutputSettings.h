#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace settings {

// Where captures are saved and in which format, as the output pane edits them. Main thread only.
class OutputSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual capture::CaptureFormat format() const = 0;
    // Stored at once; the next capture uses it.
    virtual void setFormat(capture::CaptureFormat format) = 0;
    virtual capture::CaptureFolder folder() const = 0;
    // Runs the folder chooser modally over `parent`. The reason when the choice could not be kept;
    // none when it was kept or cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace settings
