#pragma once

#include "setup/SetupPlan.h"

#include <QWidget>

class QVBoxLayout;

namespace setup {

class SetupView;

// One screen of the guide's column: its elements stacked, leading-aligned, 16 points apart.
class SetupScreenView : public QWidget {
    Q_OBJECT
public:
    SetupScreenView(SetupScreen kind, SetupView& view);

    SetupScreen kind() const { return kind_; }
    // Follows the state the screen shows (titles, captions, switches); the screen stays.
    virtual void refresh() {}

protected:
    SetupView& view_;
    QVBoxLayout* stack_;

private:
    SetupScreen kind_;
};

// The screen for `kind` as the state stands; the access screen is made for the access it finds.
SetupScreenView* makeScreen(SetupScreen kind, SetupView& view);

} // namespace setup
