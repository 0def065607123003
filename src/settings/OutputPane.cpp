/*
 * Builds the rows for choosing the save folder and the capture format. The controls are not the
 * source of either value: clicks go to the preferences, and refresh() reads the folder and format
 * back into the row's text and the segments. It runs at the end of construction, after a format
 * click, on either preference's change signal and when the application becomes active. The
 * preferences are held by reference and must outlive the pane.
 */
#include "settings/OutputPane.h"

#include "look/Palette.h"
#include "prefs/Preferences.h"
#include "settings/ButtonFaces.h"
#include "settings/SettingsRows.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

using capture::CaptureFormat;

namespace {

constexpr int rowHeight = 56;

} // namespace

QString folderText(const capture::CaptureFolder& folder)
{
    // With no stored folder the disk is not consulted; the short name is shown whether or not that
    // folder exists yet.
    if (!folder.bookmark)
        return QStringLiteral("Pictures/Quillbox");
    const QFileInfo info(*folder.bookmark);
    // A relative path is refused because it would depend on the working directory. isDir() is also
    // false for a missing path, so a deleted folder ends up here too.
    if (!info.isAbsolute() || !info.isDir())
        return QStringLiteral("Choose a folder");
    // Tidies the path as text: an existing "/data/x/../shots" reads "/data/shots".
    return QDir::cleanPath(info.absoluteFilePath());
}

OutputPane::OutputPane(prefs::Preferences& prefs, QWidget* parent) : QWidget(parent), prefs_(prefs)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* group = new SettingsGroup(QStringLiteral("Files"), this);
    choose_ = new QPushButton(QStringLiteral("Choose…"));
    PlateButtonStyle::apply(choose_);
    connect(choose_, &QAbstractButton::clicked, this, &OutputPane::chooseSaveFolder);
    auto* folder = new SettingsRow(QStringLiteral("Save folder"), folderText(prefs_.folder()), nullptr, rowHeight,
                                   choose_);
    // Kept so that refresh() can rewrite the detail text without rebuilding the row.
    folderRow_ = folder->text();
    group->addRow(folder);
    group->addDivider();

    // The rounded track behind the format choices.
    auto* track = new RoundedFill(9, look::Palette::fill09());
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    for (CaptureFormat format : capture::allCaptureFormats) {
        auto* button = new QPushButton(capture::rawValue(format).toUpper(), track);
        // Checked is what assistive technology reads as the selected choice.
        button->setCheckable(true);
        SegmentStyle* style = SegmentStyle::apply(button, false, 14);
        // The format is captured by value because the loop variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, format] {
            prefs_.setFormat(format);
            // Clicking the format already in use unchecks its button, and the setting stays the
            // same. Refreshing here checks it again without relying on a change signal.
            refresh();
        });
        segments->addWidget(button, 0, Qt::AlignVCenter);
        // refresh() and formatSelected() work from this map, so a format that is not entered here
        // has no segment to update or ask.
        formats_[format] = {button, style};
    }
    group->addRow(new SettingsRow(QStringLiteral("Format"),
                                  QStringLiteral("PNG keeps every pixel. JPEG makes smaller files."), nullptr,
                                  rowHeight, track));
    column->addWidget(group);
    column->addWidget(new GroupNote(
        QStringLiteral("Every capture goes to the clipboard and into this folder."), QString(), [] {}, this));

    connect(&prefs_, &prefs::Preferences::formatChanged, this, &OutputPane::refresh);
    connect(&prefs_, &prefs::Preferences::folderChanged, this, &OutputPane::refresh);
    // The folder may have gone while the user was in another program.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    // The segments start unselected and the signals report only later changes, so the first state
    // is read here, once the row and the map are filled.
    refresh();
}

bool OutputPane::formatSelected(CaptureFormat format) const
{
    // at() throws std::out_of_range for a format that was given no segment.
    return formats_.at(format).style->selected();
}

void OutputPane::refresh()
{
    folderRow_->setDetail(folderText(prefs_.folder()));
    const CaptureFormat current = prefs_.format();
    // Style and checked state are set together so that the look and what is read aloud agree.
    // setChecked() does not emit clicked, so this cannot loop back into setFormat().
    for (auto& [format, segment] : formats_) {
        segment.style->setSelected(format == current);
        segment.button->setChecked(format == current);
    }
}

void OutputPane::chooseSaveFolder()
{
    // A kept choice shows through the preferences' change; a cancelled one changes nothing. A folder
    // is kept as its path, which cannot fail to be made.
    prefs_.chooseFolder(window());
}

} // namespace settings
