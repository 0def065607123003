/*
 * Builds the guide's screens as stacks of texts and controls. makeScreen() picks the class; its
 * constructor fills the base's stack_, connects the controls and, where something varies, ends by
 * calling refresh(), which writes what depends on the models. Clicks go the other way: their
 * handlers call the models in SetupContext, its callbacks or the SetupView. The screens keep
 * hardly any state of their own, so refresh() can run again whenever a model changes. View and
 * context are held by reference and must outlive each screen.
 */
#include "setup/SetupScreens.h"

#include "capture/ScreenRecordingPermission.h"
#include "look/Plate.h"
#include "look/QuietSwitch.h"
#include "look/TextBlock.h"
#include "look/UsageInfoButton.h"
#include "prefs/HotKeys.h"
#include "prefs/Preferences.h"
#include "services/UsageReporter.h"
#include "settings/KeyLook.h"
#include "settings/ShortcutKeys.h"
#include "setup/ScenePalette.h"
#include "setup/SceneViews.h"
#include "setup/SetupButton.h"
#include "setup/SetupTexts.h"
#include "setup/SetupView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace setup {

using look::TextBlock;

namespace {

// A quoted "\n" breaks the line; the text layout breaks only at a line separator.
QString withBreaks(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

TextBlock* titleText(const QString& text, QWidget* parent)
{
    QFont font = look::systemFont(31, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    auto* block = new TextBlock(withBreaks(text), font, ScenePalette::text(), 0, parent);
    block->setObjectName(QStringLiteral("title"));
    // Each title keeps the lines its text gives: in a wider desktop font it is set smaller.
    block->setKeepsLines(true);
    return block;
}

TextBlock* bodyText(const QString& text, QWidget* parent)
{
    return new TextBlock(text, look::systemFont(15), ScenePalette::secondaryText(), 3, parent);
}

TextBlock* plainText(const QString& text, qreal size, QFont::Weight weight, const DynamicColor& colour, QWidget* parent,
                     qreal lineSpacing = 0)
{
    return new TextBlock(text, look::systemFont(size, weight), colour, lineSpacing, parent);
}

// `content` with extra space above it.
QWidget* spacedAbove(QWidget* content, int space, QWidget* parent)
{
    // The layout moves `content` into the box, whatever parent it was made with, so the box owns
    // it from here on. Left alignment keeps it at its own width instead of stretching it across
    // the column.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, space, 0, 0);
    layout->addWidget(content, 0, Qt::AlignLeft);
    return box;
}

// The row has no parent yet: the caller must add it to another layout or set it on a widget, which
// then owns it. The margins are cleared because a widget's top layout would otherwise get those of
// the style.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The program's icon, `side` points square.
class AppIcon final : public QWidget {
public:
    AppIcon(int side, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QGuiApplication::windowIcon().paint(&p, rect());
    }
};

// A filled circle in a colour that may change.
class Dot final : public QWidget {
public:
    // Keeps the pointer, not a copy, so the colour must live as long as the dot and cannot be a
    // temporary.
    Dot(qreal side, const DynamicColor* colour, QWidget* parent) : QWidget(parent), colour_(colour)
    {
        setFixedSize(QSizeF(side, side).toSize());
    }
    void setColour(const DynamicColor* colour)
    {
        colour_ = colour;
        update();
    }
    const DynamicColor* colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_->resolve(this));
        p.drawEllipse(QRectF(rect()));
    }

private:
    const DynamicColor* colour_;
};

// A check mark at the size of an 11-point bold symbol.
class CheckMark final : public QWidget {
public:
    explicit CheckMark(QWidget* parent) : QWidget(parent) { setFixedSize(11, 11); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ScenePalette::positive().resolve(this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The points are fitted to the 11 by 11 widget: the 2 wide pen with round caps adds 1 on
        // each side, so the mark covers 0.5 to 10.5 across and 1 to 10 down and nothing is cut
        // off.
        QPainterPath path;
        path.moveTo(1.5, 6);
        path.lineTo(4.5, 9);
        path.lineTo(9.5, 2);
        p.drawPath(path);
    }
};

// A rounded card: white at 0.08 with a border at 0.14.
class Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        look::paintPlate(p, QRectF(rect()), 14, QColor::fromRgbF(1, 1, 1, 0.08f), QColor::fromRgbF(1, 1, 1, 0.14f));
    }
};

// A switch drawn on, as the desktop's settings would show one.
class DrawnSwitch final : public QWidget {
public:
    explicit DrawnSwitch(QWidget* parent) : QWidget(parent) { setFixedSize(40, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.38f, 0.773f, 0.329f));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setBrush(Qt::white);
        // The knob stands at the right end: x = 40 - 22 = 18, and 18 + 20 = 38 leaves 2 at the
        // right, like the 2 above and below it.
        p.drawEllipse(QRectF(width() - 22, 2, 20, 20));
    }
};

// Made at the first call and never destroyed, so the reference stays good to the very end of the
// program, even while other static objects are being torn down. lineColour16() does the same.
const DynamicColor& lineColour13()
{
    static const DynamicColor& c = *new DynamicColor(ScenePalette::white(0.13));
    return c;
}

const DynamicColor& lineColour16()
{
    static const DynamicColor& c = *new DynamicColor(ScenePalette::white(0.16));
    return c;
}

// -- Welcome ------------------------------------------------------------------------------------

class WelcomeScreen final : public SetupScreenView {
public:
    explicit WelcomeScreen(SetupView& view) : SetupScreenView(SetupScreen::welcome, view)
    {
        const SetupContext& context = view.context();
        stack_->addWidget(new AppIcon(68, this));
        stack_->addWidget(titleText(QStringLiteral("Capture a window.\nKeep your place."), this));
        stack_->addWidget(bodyText(QStringLiteral("Pick any open window from a list. It lands on your clipboard while "
                                                  "the window you are typing in stays in front."),
                                   this));
        auto* start = new SetupButton(QStringLiteral("Get started"), {true, false}, this);
        connect(start, &QAbstractButton::clicked, this, [&view] { view.markStarted(); });
        stack_->addWidget(spacedAbove(start, 6, this));

        // The usage row, under a line with 6 points above it and 16 below.
        auto* usage = new QWidget(this);
        auto* column = new QVBoxLayout(usage);
        column->setContentsMargins(0, 6, 0, 0);
        column->setSpacing(16);
        column->addWidget(new look::Rule(lineColour13(), usage));
        auto* line = row(12);
        switch_ = new look::QuietSwitch(
            QStringLiteral("Share usage statistics"),
            look::QuietSwitchStyle{ScenePalette::fixed(QColor::fromRgbF(0.957f, 0.965f, 0.969f, 0.92f)),
                                   ScenePalette::fixed(QColor::fromRgbF(0.165f, 0.196f, 0.22f)),
                                   ScenePalette::white(0.2), ScenePalette::text()},
            context.clock, usage);
        switch_->setOn(context.usage.enabled());
        // The handler only tells the reporter. The text below follows through enabledChanged and
        // refresh(), the same way as for a change made outside this screen.
        connect(switch_, &QAbstractButton::clicked, this, [&context](bool on) { context.usage.setEnabled(on); });
        auto* switchBox = spacedAbove(switch_, 1, usage);
        line->addWidget(switchBox, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* heading = row(6);
        heading->addWidget(
            plainText(QStringLiteral("Share usage statistics"), 13, QFont::Medium, ScenePalette::text(), usage));
        auto* info = new look::UsageInfoButton(context.clock, context.pointerWatch, usage);
        info->setArrowEdge(look::Edge::trailing);
        info->setTint(ScenePalette::text());
        info->setShowsWhereToChange(true);
        heading->addWidget(info, 0, Qt::AlignVCenter);
        heading->addStretch(1);
        texts->addLayout(heading);
        state_ = plainText(QString(), 12, QFont::Normal, ScenePalette::secondaryText(), usage);
        texts->addWidget(state_);
        line->addLayout(texts, 1);
        column->addLayout(line);
        stack_->addWidget(usage);
        connect(&context.usage, &services::UsageReporter::enabledChanged, this, [this] { refresh(); });
        // Has to come last: switch_ and state_ have no initial value, and refresh() uses both. The
        // same order holds in the other screens, where refresh() follows the last control it
        // writes to.
        refresh();
    }

    void refresh() override
    {
        const bool on = view_.context().usage.enabled();
        if (switch_->isOn() != on)
            switch_->setOn(on);
        state_->setText(on ? usageOnText : QStringLiteral("Off. Quillbox sends nothing."));
    }

    static inline const QString usageOnText = QStringLiteral(
        "Once a day: a random install ID, the version and the number of captures. Never a screenshot.");

protected:
    // Counts the usage text as explained only when the screen is really shown: one that is built
    // but never appears marks nothing. A repeated show calls markUsageExplained() again, so that
    // call has to bear repetition.
    void showEvent(QShowEvent* event) override
    {
        SetupScreenView::showEvent(event);
        view_.markUsageExplained();
    }

private:
    look::QuietSwitch* switch_;
    TextBlock* state_;
};

// -- Screen access ------------------------------------------------------------------------------

class AccessScreen final : public SetupScreenView {
public:
    explicit AccessScreen(SetupView& view) : SetupScreenView(SetupScreen::access, view)
    {
        const SetupContext& context = view.context();
        capture::ScreenRecordingPermission& permission = context.permission;
        // The form is chosen once, when the screen is made. With access already there it is a
        // title, a sentence and Continue, and the control pointers stay null; otherwise the card,
        // the notes and the two buttons are built. refresh() never turns one form into the other,
        // so after a grant the short form appears only in a newly made screen.
        if (permission.fullAccess()) {
            stack_->addWidget(titleText(QStringLiteral("Screen access\nis on."), this));
            stack_->addWidget(
                bodyText(QStringLiteral("Quillbox can list your windows and capture the one you pick."), this));
            auto* proceed = new SetupButton(QStringLiteral("Continue"), {true, false}, this);
            connect(proceed, &QAbstractButton::clicked, this, [&view] { view.continuePastAccess(); });
            stack_->addWidget(spacedAbove(proceed, 6, this));
            return;
        }
        stack_->addWidget(titleText(QStringLiteral("Let Quillbox see\nyour windows."), this));
        stack_->addWidget(bodyText(QStringLiteral("Allow screen access so Quillbox can list your windows and capture "
                                                  "the one you pick. The system may occasionally ask you to confirm."),
                                   this));
        stack_->addWidget(makeCard());

        auto* privacy = new QVBoxLayout;
        privacy->setSpacing(8);
        for (const QString& text :
             {QStringLiteral("Screenshots stay on this computer"), QStringLiteral("Audio is never recorded")}) {
            auto* line = row(10);
            line->addWidget(new CheckMark(this), 0, Qt::AlignVCenter);
            line->addWidget(plainText(text, 13, QFont::Normal, ScenePalette::text(), this), 1);
            privacy->addLayout(line);
        }
        stack_->addLayout(privacy);

        buttons_ = row(8);
        auto* buttons = buttons_;
        allow_ = new SetupButton(QString(), {true, true}, this);
        connect(allow_, &QAbstractButton::clicked, this, [this, &context] {
            // Beyond the settings case there are two outcomes: nothing more when refresh() reports
            // access or the permission turns out to be handled by then, and request() when neither
            // holds. previouslyHandled() is asked a second time because refresh() may have changed
            // the answer.
            capture::ScreenRecordingPermission& p = context.permission;
            // Once the permission counts as handled, the click opens the system's settings instead
            // of asking. The result overwrites where_ each time, so a later click that does open
            // them also removes the note left by one that did not.
            if (p.previouslyHandled()) {
                // Where nothing could be opened, the note says where the setting lives instead.
                where_ = context.systemSettings();
                refresh();
                return;
            }
            // Access granted meanwhile needs no prompt.
            if (!p.refresh() && !p.previouslyHandled())
                p.request();
        });
        check_ = new SetupButton(QString(), {false, true}, this);
        connect(check_, &QAbstractButton::clicked, this, [&permission] { permission.check(); });
        buttons->addWidget(allow_);
        buttons->addWidget(check_);
        buttons->addStretch(1);
        stack_->addLayout(buttons);
        note_ = plainText(QString(), 12, QFont::Normal, ScenePalette::secondaryText(), this);
        stack_->addWidget(note_);
        refresh();
    }

    void refresh() override
    {
        // In the form for granted access the buttons and the note do not exist, and allow_ being
        // null stands for all of them.
        if (!allow_)
            return;
        const capture::ScreenRecordingPermission& p = view_.context().permission;
        // The same test of previouslyHandled() decides the title here and the action in the click
        // handler, so the button does what it says as long as refresh() runs after each change.
        retitle(allow_, p.previouslyHandled() ? QStringLiteral("Open System Settings\u2026")
                                              : QStringLiteral("Allow screen access\u2026"));
        retitle(check_, p.checking() ? QStringLiteral("Checking\u2026") : QStringLiteral("Check again"));
        check_->setEnabled(!p.checking());
        // Labels are never cut: when the two do not fit the column's width, their padding gives way.
        allow_->setPaddingCut(0);
        // Both cuts go back to 0 before measuring: sizeHint() already has the cut taken off, so
        // one kept from the last call would hide how much room the new titles need.
        check_->setPaddingCut(0);
        const int over = allow_->sizeHint().width() + buttons_->spacing() + check_->sizeHint().width()
                         - (SetupView::columnFrame.width() - 2 * SetupView::columnPadding);
        if (over > 0) {
            // Two buttons have four sides, so each side gives a quarter; the extra 3 covers the
            // rounding up of each width. Example: over = 10 gives 13 / 4 = 3.25 a side, 13 in all.
            // At over = 53 the cut reaches 14, a compact button's whole padding, and
            // setPaddingCut() takes no more.
            allow_->setPaddingCut((over + 3) / 4.0);
            check_->setPaddingCut((over + 3) / 4.0);
        }
        // The message of a check comes first, then the place of the setting, then the standing
        // advice.
        note_->setText(p.checkMessage().value_or(where_.value_or(
            QStringLiteral("If the system asks you to quit and reopen Quillbox, do it. Setup resumes here."))));
    }

private:
    // The accessible name given in the button's constructor does not follow setText(), so it is
    // set again here. updateGeometry() makes the row ask for the new size.
    static void retitle(SetupButton* button, const QString& title)
    {
        button->setText(title);
        button->setAccessibleName(title);
        button->updateGeometry();
    }

    QWidget* makeCard()
    {
        // X11 has no switch for this: an X11 session shows every window to every program.
        auto* card = new Card(this);
        card->setAccessibleName(QStringLiteral("In an X11 session, Quillbox can see every window."));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(10);
        column->addWidget(plainText(QStringLiteral("Window list of an X11 session"), 11, QFont::Normal,
                                    ScenePalette::secondaryText(), card));
        auto* line = row(10);
        line->addWidget(new AppIcon(28, card), 0, Qt::AlignVCenter);
        line->addWidget(plainText(QStringLiteral("Quillbox"), 15, QFont::DemiBold, ScenePalette::text(), card), 0,
                        Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(new DrawnSwitch(card), 0, Qt::AlignVCenter);
        column->addLayout(line);
        // Runs after the whole card is built, as findChildren() sees only what is there by then,
        // nested children included. Their names are emptied so that the sentence set on the card
        // describes the picture as one thing.
        for (QWidget* child : card->findChildren<QWidget*>())
            child->setAccessibleName(QString());
        return card;
    }

    QHBoxLayout* buttons_ = nullptr;
    SetupButton* allow_ = nullptr;
    SetupButton* check_ = nullptr;
    TextBlock* note_ = nullptr;
    std::optional<QString> where_; // where the desktop keeps the setting, once asked and nothing opened
};

// -- Shortcut -----------------------------------------------------------------------------------

class ShortcutScreen final : public SetupScreenView {
public:
    explicit ShortcutScreen(SetupView& view) : SetupScreenView(SetupScreen::shortcut, view)
    {
        const SetupContext& context = view.context();
        // Title, sentence, caption and the keep button start empty; refresh() writes them from the
        // recording state.
        title_ = titleText(QString(), this);
        stack_->addWidget(title_);
        sentence_ = bodyText(QString(), this);
        stack_->addWidget(sentence_);

        keys_ = new settings::ShortcutKeys(context.hotkeys, prefs::HotKeys::Action::chooser, settings::KeyLook::setup(),
                                           true, 288.0, this);
        // The first function answers whether the setup recorder is at work, the second stops it.
        // Both go to the shared hotkeys, so this screen keeps no recording flag that could
        // disagree with them.
        keys_->setEditor({[&context] { return context.hotkeys.setupRecording(); },
                          [&context] { context.hotkeys.endRecording(prefs::HotKeys::Recorder::setup()); }});
        // A problem is handed to the view rather than written to the caption: refresh() reads it
        // back from there, so a caption rewritten for another reason still shows it.
        keys_->onProblem = [&view](const QString& text) { view.setKeyProblem(text); };
        auto* keysBox = new QWidget(this);
        auto* keysLayout = new QVBoxLayout(keysBox);
        keysLayout->setContentsMargins(0, 2, 0, 2);
        keysLayout->addWidget(keys_, 0, Qt::AlignLeft);
        stack_->addWidget(keysBox);

        auto* status = row(9);
        dot_ = new Dot(8, &ScenePalette::accent(), this);
        status->addWidget(dot_, 0, Qt::AlignVCenter);
        caption_ = plainText(QString(), 14, QFont::Normal, ScenePalette::text(), this);
        status->addWidget(caption_, 1, Qt::AlignVCenter);
        stack_->addLayout(status);

        recordingRow_ = new QWidget(this);
        auto* recording = row(12);
        recordingRow_->setLayout(recording);
        keep_ = new SetupButton(QString(), {false, true}, recordingRow_);
        // Stops the recording without setting a shortcut here and clears the problem, so that the
        // dot and the caption do not go on reporting it.
        connect(keep_, &QAbstractButton::clicked, this, [&context, &view] {
            context.hotkeys.endRecording(prefs::HotKeys::Recorder::setup());
            view.setKeyProblem(QString());
        });
        recording->addWidget(keep_, 0, Qt::AlignVCenter);
        auto* esc = plainText(QStringLiteral("or press esc"), 12, QFont::Normal, ScenePalette::secondaryText(),
                              recordingRow_);
        esc->setMaximumLines(1);
        recording->addWidget(esc, 1, Qt::AlignVCenter);
        stack_->addWidget(recordingRow_);

        idleRow_ = new QWidget(this);
        auto* idle = row(8);
        idleRow_->setLayout(idle);
        auto* change = new SetupButton(QStringLiteral("Change shortcut\u2026"), {false, true}, idleRow_);
        // The old problem goes before the recording begins, so a new attempt does not open with
        // the last one's message.
        connect(change, &QAbstractButton::clicked, this, [&context, &view] {
            view.setKeyProblem(QString());
            context.hotkeys.beginRecording(prefs::HotKeys::Recorder::setup());
        });
        auto* list = new SetupButton(QStringLiteral("Open the list"), {false, true}, idleRow_);
        connect(list, &QAbstractButton::clicked, this, [&context] { context.openList(); });
        idle->addWidget(change);
        idle->addWidget(list);
        idle->addStretch(1);
        stack_->addWidget(idleRow_);
        refresh();
    }

    void refresh() override
    {
        const SetupContext& context = view_.context();
        const bool recording = context.hotkeys.setupRecording();
        const auto chooser = context.hotkeys.shortcut(prefs::HotKeys::Action::chooser);
        const platform::KeyboardLayout* layout = context.hotkeys.layout();
        // withBreaks() is needed again here, as titleText() converted only the empty text it was
        // given.
        title_->setText(withBreaks(recording ? QStringLiteral("Choose your\nown shortcut.")
                                             : QStringLiteral("Now press\nyour shortcut.")));
        sentence_->setText(shortcutSentence(chooser, recording, layout));
        const QString& problem = view_.keyProblem();
        dot_->setColour(problem.isEmpty() ? &ScenePalette::accent() : &ScenePalette::alarm());
        caption_->setText(statusCaption(problem, recording));
        // This title changes with the shortcut and the keyboard layout, so the accessible name and
        // the size have to be brought up to date with it each time.
        keep_->setText(keepButtonTitle(chooser, layout));
        keep_->setAccessibleName(keep_->text());
        keep_->updateGeometry();
        recordingRow_->setVisible(recording);
        idleRow_->setVisible(!recording);
    }

private:
    TextBlock* title_;
    TextBlock* sentence_;
    settings::ShortcutKeys* keys_;
    Dot* dot_;
    TextBlock* caption_;
    QWidget* recordingRow_;
    SetupButton* keep_;
    QWidget* idleRow_;
};

// -- Finale -------------------------------------------------------------------------------------

class FinaleScreen final : public SetupScreenView {
public:
    explicit FinaleScreen(SetupView& view)
        : SetupScreenView(SetupScreen::finale, view),
          // The story fades in with the scene's tuck; its space stays while it is invisible.
          storyColour_([&view](look::ColorScheme scheme) {
              // Runs at each lookup of the colour, so the alpha is the scene's opacity at that
              // moment and a repaint alone moves the fade on. A tuckedOpacity() of 0.125 paints
              // the story at an eighth; without a scene the alpha stays 0 and the text is
              // invisible.
              QColor c = ScenePalette::text().resolve(scheme);
              c.setAlphaF(float(view.scene() ? view.scene()->tuckedOpacity() : 0));
              return c;
          })
    {
        const SetupContext& context = view.context();
        stack_->addWidget(titleText(QStringLiteral("Got it.\nPaste it anywhere."), this));
        stack_->addWidget(bodyText(QStringLiteral("Your first window is on the clipboard."), this));
        story_ = new TextBlock(storyText, look::systemFont(15), storyColour_, 3, this);
        stack_->addWidget(story_);
        if (view.scene())
            connect(view.scene(), &ForestCamScene::tuckedOpacityChanged, story_, qOverload<>(&QWidget::update));
        stack_->addWidget(new look::Rule(lineColour16(), this));

        auto* tray = row(10);
        tray->addWidget(new FootprintArt(16, this), 0, Qt::AlignTop);
        sentence_ = plainText(QString(), 13, QFont::Normal, ScenePalette::secondaryText(), this, 2);
        tray->addWidget(sentence_, 1);
        stack_->addLayout(tray);

        auto* login = row(12);
        login->addWidget(
            plainText(QStringLiteral("Open Quillbox at login"), 14, QFont::Normal, ScenePalette::text(), this), 1,
            Qt::AlignVCenter);
        login_ = new look::QuietSwitch(QStringLiteral("Open Quillbox at login"),
                                       look::QuietSwitchStyle{ScenePalette::accent(), ScenePalette::ink(),
                                                              ScenePalette::white(0.2), ScenePalette::text()},
                                       context.clock, this);
        login_->setOn(context.prefs.atLogin());
        connect(login_, &QAbstractButton::clicked, this, [this, &context, &view](bool on) {
            const auto done = context.prefs.setAtLogin(on);
            // setAtLogin() returns either success or an error. The view gets a text both times, as
            // the empty one on success takes away the warning of an earlier refusal.
            view.setWarning(done ? QString() : done.error().description());
            // A refusal springs back to what the system reports.
            login_->setOn(context.prefs.atLogin());
        });
        login->addWidget(login_, 0, Qt::AlignVCenter);
        stack_->addLayout(login);

        auto* done = new SetupButton(QStringLiteral("Done"), {true, false}, this);
        connect(done, &QAbstractButton::clicked, this, [&context] { context.done(); });
        stack_->addWidget(done, 0, Qt::AlignLeft);
        refresh();
    }

    static inline const QString storyText = QStringLiteral(
        "Brumo noticed and pulled his foot in. Windows hold still. Fenns don\u2019t.");

    void refresh() override
    {
        const SetupContext& context = view_.context();
        sentence_->setText(traySentence(context.hotkeys.shortcut(prefs::HotKeys::Action::chooser),
                                        context.hotkeys.shortcut(prefs::HotKeys::Action::repeatCapture),
                                        context.hotkeys.layout()));
        // The click handler has already matched the two, so a difference here comes from a change
        // made some other way.
        if (login_->isOn() != context.prefs.atLogin())
            login_->setOn(context.prefs.atLogin());
    }

private:
    DynamicColor storyColour_;
    TextBlock* story_;
    TextBlock* sentence_;
    look::QuietSwitch* login_;
};

} // namespace

SetupScreenView::SetupScreenView(SetupScreen kind, SetupView& view) : view_(view), kind_(kind)
{
    // Made by the base so that it exists before a derived constructor starts adding to it. Items
    // stand from top to bottom in the order they are added.
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(16);
}

// The screen comes back without a parent and belongs to the caller until it is handed on;
// SetupColumn::showScreen() gives it a parent and puts it into the layout. Building it already
// reads the models through the view's context, so that must be ready before the call.
SetupScreenView* makeScreen(SetupScreen kind, SetupView& view)
{
    switch (kind) {
    case SetupScreen::welcome: return new WelcomeScreen(view);
    case SetupScreen::access: return new AccessScreen(view);
    case SetupScreen::shortcut: return new ShortcutScreen(view);
    case SetupScreen::finale: return new FinaleScreen(view);
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when a new kind of screen is left out of it.
    return nullptr;
}

} // namespace setup
