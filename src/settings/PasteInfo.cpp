/*
 * Fills the card that explains paste-back and provides the small button that opens it. The button
 * is given a callback rather than a fixed answer; its control gets a function that calls it and
 * builds a new card from the result. Only the card's Access line depends on that result.
 */
#include "settings/PasteInfo.h"

#include "look/InfoControl.h"
#include "look/Palette.h"
#include "look/TextBlock.h"

#include <QVBoxLayout>

namespace settings {

namespace Palette = look::Palette;
using look::systemFont;
using look::TextBlock;

PasteInfo::PasteInfo(bool serverTakesKeys, QWidget* parent) : InfoCard(title, parent)
{
    // Ctrl+V is what is pressed for the user, also the keystroke a terminal would take as its own.
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("What"), QStringLiteral("Back to the app and window you came from, then Ctrl+V. The capture "
                                                "lands where your cursor was.")},
        {QStringLiteral("Skips"), QStringLiteral("Terminals, where Ctrl+V could reach a plain shell: press it there "
                                                 "yourself. Also anything you switch to or copy in the meantime.")},
        {QStringLiteral("Access"), accessText(serverTakesKeys)},
    };
    addLines(lines);
    addRule();
    column()->addWidget(new TextBlock(QStringLiteral("Either way, the capture is on the clipboard and in your folder."),
                                      systemFont(12), Palette::textSecondary()));
}

// Both answers end with the same sentence about key presses, so a change to that wording has to be
// made twice.
QString PasteInfo::accessText(bool serverTakesKeys)
{
    // X11 asks the user for nothing: the X server either takes synthetic keys or it does not.
    return serverTakesKeys ? QStringLiteral("Paste-back needs the XTest extension of the X server, and this one has "
                                            "it. Quillbox only presses these keys and never reads what you type.")
                           : QStringLiteral("Paste-back needs the XTest extension of the X server, which this one "
                                            "lacks. Quillbox only presses these keys and never reads what you type.");
}

PasteInfoButton::PasteInfoButton(platform::Clock& clock, platform::PointerWatch& outsideClicks,
                                 std::function<bool()> serverTakesKeys, QWidget* parent)
    : QWidget(parent), control_(new look::InfoControl(PasteInfo::title, clock, outsideClicks, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control_);
    // With no layout margins the control gets the whole 16 by 16 square.
    setFixedSize(16, 16);
    control_->setPreferredEdge(Qt::TopEdge);
    control_->setContentTintColor(Palette::textPrimary());
    // The callback moves into the lambda, leaving the parameter unusable afterwards. Whatever it
    // captures must stay valid while the control can still open the card, and it must not be
    // empty, since calling an empty std::function throws.
    control_->setContents([serverTakesKeys = std::move(serverTakesKeys)] { return new PasteInfo(serverTakesKeys()); });
}

PasteInfoButton::~PasteInfoButton()
{
    // Closes the card while this object's own members still exist; the control, as a child, is
    // deleted only later, in QWidget's destructor.
    control_->close();
}

} // namespace settings
