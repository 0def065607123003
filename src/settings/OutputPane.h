#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"

#include <QWidget>

#include <map>

class QAbstractButton;

namespace prefs {
class Preferences;
}

namespace settings {

class RowText;
class SegmentStyle;

// What the save-folder row reads: the default folder by its short name, a usable folder by its full
// path, and a request to choose when the stored folder is not an absolute path to an existing folder.
QString folderText(const capture::CaptureFolder& folder);

// Where captures are saved and in which format.
class OutputPane final : public QWidget {
    Q_OBJECT
public:
    explicit OutputPane(prefs::Preferences& prefs, QWidget* parent = nullptr);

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

    prefs::Preferences& prefs_;
    RowText* folderRow_;
    QAbstractButton* choose_;
    std::map<capture::CaptureFormat, Segment> formats_;
};

} // namespace settings
