/*
 * Turns the application the user came from into a paste target, or into nothing when a picture
 * can't usefully go there. The cheap check on the application's identifier comes first, then the
 * front window is looked up, and its class names are checked against the same terminal list.
 */
#include "shell/PasteTarget.h"

#include "platform/PasteTargetSystem.h"

namespace shell {

const QSet<QString>& PasteTarget::terminalClasses()
{
    // Built on the first call and kept, so the returned reference stays valid. Lookups match whole
    // names, so a new terminal needs its full class name here.
    static const QSet<QString> classes{
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("konsole"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("tilix"),
        QStringLiteral("terminator"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("st-256color"),
        QStringLiteral("lxterminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminology"),
        QStringLiteral("sakura"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("yakuake"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("ghostty"),
        QStringLiteral("dev.warp.warp"),
    };
    return classes;
}

std::optional<PasteTarget> PasteTarget::forApplication(const std::optional<platform::RunningApplication>& app,
                                                       platform::PasteTargetSystem& system)
{
    if (!app)
        return std::nullopt;
    const auto& terminals = terminalClasses();
    if (terminals.contains(app->bundleIdentifier.toLower()))
        return std::nullopt;
    const std::optional<quint32> window = system.frontWindowNumber(app->processID);
    if (!window)
        return std::nullopt;
    // Catches terminals whose application identifier is not in the list. Lowering the case lets a
    // class such as "XTerm" match the entry "xterm".
    for (const QString& name : system.windowClass(*window))
        if (terminals.contains(name.toLower()))
            return std::nullopt;
    return PasteTarget{*app, *window};
}

} // namespace shell
