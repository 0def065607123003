/*
 * Reads and writes the capture format and folder straight through the preferences, and reports a
 * change of either as changed().
 */
#include "shell/ShellOutputSettings.h"

#include "shell/Preferences.h"

namespace shell {

ShellOutputSettings::ShellOutputSettings(Preferences& prefs, QObject* parent) : OutputSettings(parent), prefs_(prefs)
{
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&prefs_, &Preferences::formatChanged, this, announce);
    connect(&prefs_, &Preferences::folderChanged, this, announce);
}

capture::CaptureFormat ShellOutputSettings::format() const
{
    return prefs_.format();
}

void ShellOutputSettings::setFormat(capture::CaptureFormat format)
{
    prefs_.setFormat(format);
}

capture::CaptureFolder ShellOutputSettings::folder() const
{
    return prefs_.folder();
}

std::optional<QString> ShellOutputSettings::chooseFolder(QWidget* parent)
{
    // A folder is kept as its path, which cannot fail to be made.
    prefs_.chooseFolder(parent);
    // The result never carries an error, so a caller cannot learn from it whether the folder is a
    // new one; folder() tells.
    return std::nullopt;
}

} // namespace shell
