/*
 * Puts the guide's wording together from the shortcuts, flags and keyboard layout the caller
 * passes in. No state is kept here, so a changed shortcut or layout shows only when the caller
 * asks again.
 */
#include "setup/SetupTexts.h"

namespace setup {

using look::Shortcut;

QString traySentence(const std::optional<Shortcut>& chooser, const std::optional<Shortcut>& repeat,
                     const platform::KeyboardLayout* layout)
{
    QString text = QStringLiteral("Quillbox lives in the panel\u2019s tray.");
    // Both additions begin with a space, so either can follow the first sentence alone.
    if (chooser)
        text += QStringLiteral(" Press ") + Shortcut::readableName(*chooser, layout)
                + QStringLiteral(" whenever you need a window.");
    if (repeat)
        text += QStringLiteral(" ") + Shortcut::readableName(*repeat, layout)
                + QStringLiteral(" captures the same one again.");
    return text;
}

QString shortcutSentence(const std::optional<Shortcut>& chooser, bool recording, const platform::KeyboardLayout* layout)
{
    // Recording comes first, so a shortcut that is already set is not offered while new keys are
    // being pressed.
    if (recording)
        return QStringLiteral("Hold Ctrl, Alt or Super, then press a letter or a number. Each key appears here as you "
                              "press it.");
    if (!chooser)
        return QStringLiteral("No shortcut is set yet. Choose one, or open the window list with the button below.");
    return QStringLiteral("Press ") + Shortcut::readableName(*chooser, layout)
           + QStringLiteral(", here or in any app. Arrow keys choose a window, Return captures it.");
}

QString statusCaption(const QString& keyProblem, bool recording)
{
    // A key problem outranks both captions, even during recording.
    if (!keyProblem.isEmpty())
        return keyProblem;
    return recording ? QStringLiteral("Listening for your keys") : QStringLiteral("Waiting for your first capture");
}

QString keepButtonTitle(const std::optional<Shortcut>& chooser, const platform::KeyboardLayout* layout)
{
    // Ctrl + Alt + W has three caps and is named; a fourth cap, as with Shift added, gives
    // "Cancel".
    if (chooser && look::KeyFace::faces(*chooser, layout).size() <= 3)
        return QStringLiteral("Keep ") + Shortcut::readableName(*chooser, layout);
    return QStringLiteral("Cancel");
}

} // namespace setup
