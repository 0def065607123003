#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace setup {

class ProgressDots;
class SetupScreenView;

// The contents of the setup guide's glass column: the current screen centred above the warning
// line, and the footer with the progress dots and one trailing item (a note or a link).
class SetupColumn final : public QWidget {
    Q_OBJECT
public:
    // padding: the column's left and right margins.
    SetupColumn(int padding, QWidget* parent = nullptr);

    SetupScreenView* screen() const { return screen_; }
    ProgressDots* dots() const { return dots_; }
    // What trailing footer items are made in.
    QWidget* footerHost() const { return footerHost_; }

    // Takes the shown screen away; it goes later, as the click that brought the change may still
    // be running in one of its buttons.
    void dropScreen();
    void showScreen(SetupScreenView* screen);
    // In place of the footer's trailing item; none leaves the place empty.
    void setFooterTrailing(QWidget* item);
    void setWarning(const QString& text);

private:
    QVBoxLayout* screenArea_;
    SetupScreenView* screen_ = nullptr;
    QLabel* warningLine_;
    ProgressDots* dots_;
    QPointer<QWidget> footerHost_;
    QWidget* footerTrailing_ = nullptr;
};

} // namespace setup
