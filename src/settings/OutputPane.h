#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"

#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;

namespace settings {

class RowText;
class SegmentStyle;
class OutputSettings;

// What the save-folder row reads: the default folder by its short name, a usable folder by its full
// path, and a request to choose when the stored folder is not an absolute path to an existing folder.
QString folderText(const capture::CaptureFolder& folder);

// Where captures are saved and in which format.
class OutputPane final : public QWidget {
    Q_OBJECT
public:
    // `warn` puts a failed choice's reason in the window's warning line.
    OutputPane(OutputSettings& model, std::function<void(const QString&)> warn, QWidget* parent = nullptr);

    RowText* folderRow() const { return folderRow_; }
    QAbstractButton* chooseButton() const { return choose_; }
    QAbstractButton* formatButton(capture::CaptureFormat format) const { return formats_.at(format).button; }
    bool formatSelected(capture::CaptureFormat format) const;

private:
    void refresh();
    void chooseSaveFolder();

    struct Segment {
        QAbstractButton* button;
        SegmentStyle* style;
    };

    OutputSettings& model_;
    std::function<void(const QString&)> warn_;
    RowText* folderRow_;
    QAbstractButton* choose_;
    std::map<capture::CaptureFormat, Segment> formats_;
};

} // namespace settings
