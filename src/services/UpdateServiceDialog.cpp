/*
 * Builds a window from one Prompt and leaves it as built, so a different answer needs a new
 * dialog. The static text functions turn the prompt's kind into heading and explanation, and the
 * constructor adds notes and buttons to match. A click passes its choice, if it has one, to
 * `choose_` and then runs `close_`; the widget itself neither stores the choice nor closes the
 * window.
 */
#include "services/UpdateServiceDialog.h"

#include "look/Palette.h"
#include "look/QBButtonStyle.h"
#include "look/TextBlock.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace services {

// `failed` leaves the switch by break, so the last return serves it. With no default label, a
// compiler that checks enum switches can point out a kind added later.
QString UpdateServiceDialog::title(const UpdateService::Prompt& prompt)
{
    switch (prompt.kind) {
    case UpdateService::Prompt::Kind::offer: return QStringLiteral("A new version of Quillbox is available");
    case UpdateService::Prompt::Kind::upToDate: return QStringLiteral("You’re up to date");
    case UpdateService::Prompt::Kind::noService:
        return QStringLiteral("This copy of Quillbox does not check for updates");
    case UpdateService::Prompt::Kind::checking: return QStringLiteral("Checking for updates…");
    case UpdateService::Prompt::Kind::failed: break;
    }
    return QStringLiteral("Couldn’t check for updates");
}

QString UpdateServiceDialog::detail(const UpdateService::Prompt& prompt)
{
    switch (prompt.kind) {
    case UpdateService::Prompt::Kind::offer:
        // Both places are filled by one `arg` call. Two chained calls would go wrong if the feed's
        // short version itself contained "%2".
        return QStringLiteral("Quillbox %1 is available; you have %2. Its download page opens in your browser.")
            .arg(prompt.offer.shortVersion, prompt.runningVersion);
    case UpdateService::Prompt::Kind::upToDate:
        return QStringLiteral("Quillbox %1 is the newest version available.").arg(prompt.runningVersion);
    case UpdateService::Prompt::Kind::noService:
        return QStringLiteral("It has no update service to ask. You have Quillbox %1.").arg(prompt.runningVersion);
    case UpdateService::Prompt::Kind::checking:
        return QStringLiteral("Asking the update service for a version newer than Quillbox %1.")
            .arg(prompt.runningVersion);
    case UpdateService::Prompt::Kind::failed: break;
    }
    return QStringLiteral("The update service could not be reached. Try again later.");
}

UpdateServiceDialog::UpdateServiceDialog(const UpdateService::Prompt& prompt,
                                         std::function<void(UpdateService::Choice)> choose, std::function<void()> close,
                                         QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), close_(std::move(close))
{
    namespace Palette = look::Palette;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 40, 24, 20);
    layout->setSpacing(8);
    using look::systemFont;
    using look::TextBlock;
    layout->addWidget(new TextBlock(title(prompt), systemFont(15, QFont::DemiBold), Palette::textPrimary(), 0, this));
    layout->addWidget(new TextBlock(detail(prompt), systemFont(12), Palette::textSecondary(), 0, this));
    const bool offer = prompt.kind == UpdateService::Prompt::Kind::offer;
    // An offer without notes gets no empty box.
    if (offer && !prompt.offer.notes.isEmpty()) {
        auto* notes = new QPlainTextEdit(prompt.offer.notes, this);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setReadOnly(true);
        // Long notes scroll inside the box instead of stretching the window.
        notes->setFixedHeight(160);
        layout->addWidget(notes);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const auto add = [&](const QString& text, bool primary, std::optional<UpdateService::Choice> choice) {
        auto* button = new QPushButton(text, this);
        look::QBButtonStyle::apply(button, primary);
        // The handler copies `choice` because it runs long after the constructor's locals are
        // gone.
        connect(button, &QPushButton::clicked, this, [this, choice] {
            // The choice may close this window: keep what it needs first.
            auto close = close_;
            // OK and Cancel carry no choice and go straight to closing. Both functions may be
            // empty, and calling an empty std::function would throw.
            if (choice && choose_)
                choose_(*choice);
            if (close)
                close();
        });
        buttons->addWidget(button);
        if (primary)
            button->setDefault(true);
    };
    if (offer) {
        add(QStringLiteral("Skip This Version"), false, UpdateService::Choice::skip);
        // The stretch keeps the skip button at the left, apart from the other two.
        buttons->addStretch();
        add(QStringLiteral("Remind Me Later"), false, UpdateService::Choice::later);
        add(QStringLiteral("Open Download Page"), true, UpdateService::Choice::openPage);
    } else {
        buttons->addStretch();
        add(prompt.kind == UpdateService::Prompt::Kind::checking ? QStringLiteral("Cancel") : QStringLiteral("OK"),
            true, std::nullopt);
    }
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedWidth(offer ? 520 : 380);
}

// Finds a button by its exact label, so the texts given to `add` serve as keys. Null when this
// prompt has no such button: "Cancel" exists only while checking.
QPushButton* UpdateServiceDialog::button(const QString& text) const
{
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace services
