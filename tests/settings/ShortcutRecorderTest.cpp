/*
 * Exercises the keycap widget that shows a shortcut and records a new one. Most tests start a
 * recording through the hot keys model, send key events straight to the widget and then read its
 * layout: the caps, plus signs and placeholders in order, with their colours and sizes. Problems
 * are reported through a callback into a string of the fixture, and the held modifiers are
 * supplied by the fixture too, so the state of a real keyboard plays no part.
 */
#include "SettingsModels.h"
#include "settings/ShortcutKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace settings;
using look::Shortcut;
using Kind = ShortcutKeys::Item::Kind;
using Action = prefs::HotKeys::Action;
using Recording = prefs::HotKeys::Recorder;

namespace {

constexpr Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;

// The window list's keycaps in a window, with the model's US letters.
class Recorder : public testing::Test {
protected:
    Recorder()
    {
        model.layout.useUSLetters();
        model.layout.setKey(23, QStringLiteral("5"));
        // The window is the parent and deletes the widget. It is declared after the models, so it
        // goes first and the widget never outlives the hot keys it refers to.
        keys = new ShortcutKeys(model.hotkeys, Action::chooser, KeyLook::mainRow(), true, std::nullopt, &window);
        keys->onProblem = [this](const QString& text) { problem = text; };
        keys->heldModifiers = [this] { return held; };
        new QVBoxLayout(&window);
        window.layout()->addWidget(keys);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Begins the recording in the model and not by a click on the widget; the widget has to notice
    // it by itself. The events processed afterwards let it settle before keys are sent.
    void record()
    {
        model.hotkeys.beginRecording(Recording::settings(Action::chooser));
        QCoreApplication::processEvents();
    }
    void endRecording() { model.hotkeys.endRecording(Recording::settings(Action::chooser)); }
    // A key as the keyboard sends it: its scan code and the modifiers held at the press.
    void press(quint32 code, Qt::KeyboardModifiers modifiers, int key = Qt::Key_unknown)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, code + model.layout.scanCodeOffset, 0, 0);
        QApplication::sendEvent(keys, &event);
    }
    // The event carries no modifiers even for a press. A test sets `held` first, and that is where
    // the recorder must get them from.
    void modifierKey(QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier, 37, 0, 0);
        QApplication::sendEvent(keys, &event);
    }
    // Flattens the layout into strings that are easy to compare. A cap gives its symbol, or its
    // name if it has none, and a placeholder is put in brackets, so a recording with Ctrl held
    // reads "Ctrl", "+", "[then a key]".
    std::vector<QString> shownTexts() const
    {
        std::vector<QString> out;
        for (const auto& item : keys->layout().items) {
            if (item.kind == Kind::cap)
                out.push_back(item.cap.face.symbol.value_or(item.cap.face.name));
            else if (item.kind == Kind::plus)
                out.push_back(QStringLiteral("+"));
            else
                out.push_back(QStringLiteral("[") + item.text + QStringLiteral("]"));
        }
        return out;
    }
    static std::vector<QString> texts(std::initializer_list<const char*> list)
    {
        std::vector<QString> out;
        for (const char* t : list)
            out.push_back(QString::fromUtf8(t));
        return out;
    }

    SettingsModels model;
    QWidget window;
    ShortcutKeys* keys;
    QString problem = QStringLiteral("<unset>");
    Qt::KeyboardModifiers held;
};

TEST_F(Recorder, AnswersEachKindOfKey)
{
    const QString stray = ShortcutKeys::strayProblem;
    const QString refused = prefs::HotKeys::description(prefs::HotKeys::RegistrationError::conflict);
    // The chooser's default, Ctrl+Alt+W, which each case starts from. Cases that are refused or
    // cancelled must leave it in place.
    const Shortcut before{13, 0x900};
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        quint32 code;
        Shortcut bound;
        bool stillRecording;
        QString problem;
        std::optional<QString> strayFace;
    };
    // The flags add up: 0x100 for Ctrl, 0x200 for Shift, 0x800 for Alt and 0x1000 for Super. Ctrl
    // with Shift is therefore 0x300 and Ctrl with Alt 0x900. Shift by itself does not count as a
    // modifier that makes a shortcut.
    const Case cases[] = {
        {"Ctrl+Alt+K is stored", ctrlAlt, 40, {40, 0x900}, false, {}, {}},
        {"Shift counts with Ctrl and is kept", Qt::ControlModifier | Qt::ShiftModifier, 23, {23, 0x300}, false, {}, {}},
        {"Super with Return is an ordinary key", Qt::MetaModifier, 36, {36, 0x1000}, false, {}, {}},
        {"its own shortcut again is accepted", ctrlAlt, 13, before, false, {}, {}},
        {"another action's shortcut is refused", ctrlAlt, 15, before, true, refused, {}},
        {"a combination another program holds is refused", ctrlAlt, 38, before, true, refused, {}},
        {"W alone asks for a modifier", Qt::NoModifier, 13, before, true, stray, QStringLiteral("W")},
        {"Shift and W is still alone", Qt::ShiftModifier, 13, before, true, stray, QStringLiteral("W")},
        {"Return alone is a stray key", Qt::NoModifier, 36, before, true, stray, QStringLiteral("return")},
        {"Escape with Ctrl ends without a change", Qt::ControlModifier, 53, before, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case before the defaults are registered, so code 38 with Ctrl+Alt is taken
        // by another program while the defaults themselves still register.
        model.hotKeySystem.heldElsewhere = {{38, 0x900}};
        ASSERT_TRUE(model.hotkeys.resetToDefaults());
        // A marker no recorder would send. A case that expects no problem thus still requires an
        // empty text to be reported, not mere silence.
        problem = QStringLiteral("<unset>");
        record();
        press(c.code, c.modifiers);
        EXPECT_EQ(model.hotkeys.shortcut(Action::chooser), c.bound);
        EXPECT_EQ(keys->isRecording(), c.stillRecording);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(keys->stray().has_value() ? std::optional(keys->stray()->name) : std::nullopt, c.strayFace);
        // Refused and stray keys leave the recording open. It is closed here so the next case
        // begins with a fresh one.
        endRecording();
    }
}

TEST_F(Recorder, ShowsTheHeldModifiersThenAPlaceholderAndAStrayKeyBehindTheAlarmPlaceholder)
{
    record();
    EXPECT_EQ(shownTexts(), texts({"[Press the keys now]"}));

    // The modifier's own press carries the state from before it: the held state is read instead.
    held = ctrlAlt;
    modifierKey(QEvent::KeyPress, Qt::Key_Alt);
    EXPECT_EQ(shownTexts(), texts({"Ctrl", "+", "Alt", "+", "[then a key]"}));
    held = {};
    modifierKey(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_EQ(shownTexts(), texts({"[Press the keys now]"}));

    // A key without a modifier turns the order of the prompt round: the key stays visible as a cap
    // and the missing modifier is asked for in front of it.
    press(13, Qt::NoModifier);
    EXPECT_EQ(shownTexts(), texts({"[modifier]", "+", "W"}));
    const auto items = keys->layout().items;
    EXPECT_EQ(items.front().colour, KeyLook::mainRow().alarm);
    EXPECT_EQ(problem, ShortcutKeys::strayProblem);

    // Holding a modifier is the answer to the complaint, so the stray key disappears and the
    // problem text is cleared before any further key arrives.
    held = Qt::ControlModifier;
    modifierKey(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(shownTexts(), texts({"Ctrl", "+", "[then a key]"}));
    EXPECT_TRUE(problem.isEmpty());
}

TEST_F(Recorder, TheMetricSetFollowsTheNumberOfCapsShown)
{
    const KeyLook& look = KeyLook::mainRow();
    struct Case {
        const char* name;
        Qt::KeyboardModifiers held;
        std::optional<Shortcut> bound;
        const KeyLook::Metrics* metrics;
        int caps;
    };
    const Qt::KeyboardModifiers all = ctrlAlt | Qt::ShiftModifier | Qt::MetaModifier;
    // A recording reserves room for the key still to come: two held modifiers plus one key make
    // three and use the regular set, three make four and use the tight one, four make five.
    // Finished shortcuts reach the same sets with three, four and five caps, so the size does not
    // jump when the key is pressed.
    const Case cases[] = {
        {"recording, two held", ctrlAlt, {}, &look.regular, 2},
        {"recording, three held", ctrlAlt | Qt::ShiftModifier, {}, &look.tight, 3},
        {"recording, all four held", all, {}, &look.fiveKeys, 4},
        {"two modifiers and a key", {}, Shortcut{13, 0x900}, &look.regular, 3},
        {"three modifiers and a key", {}, Shortcut{13, 0xB00}, &look.tight, 4},
        {"four modifiers and a key", {}, Shortcut{13, 0x1B00}, &look.fiveKeys, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording cases come first and leave their recording open; it has to end before the
        // next case records or sets a shortcut directly.
        endRecording();
        if (c.bound) {
            ASSERT_TRUE(model.hotkeys.setShortcut(*c.bound, Action::chooser));
        } else {
            // Set before the recording begins, because no modifier event follows that would make
            // the widget read it again.
            held = c.held;
            record();
        }
        const auto shown = keys->layout();
        EXPECT_EQ(shown.metrics, *c.metrics);
        EXPECT_EQ(
            std::count_if(shown.items.begin(), shown.items.end(), [](const auto& i) { return i.kind == Kind::cap; }),
            c.caps);
    }
}

TEST_F(Recorder, AStoredShortcutAccentsOnlyItsKeyAndNoShortcutShowsNotSet)
{
    EXPECT_EQ(shownTexts(), texts({"Ctrl", "+", "Alt", "+", "W"}));
    std::vector<bool> accents;
    for (const auto& item : keys->layout().items)
        if (item.kind == Kind::cap)
            accents.push_back(item.cap.accent);
    // One entry per cap, with the plus signs left out: Ctrl and Alt are plain and only W is
    // accented.
    EXPECT_EQ(accents, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(keys->accessibleName(), QStringLiteral("Ctrl + Alt + W"));

    // Another program held the combination when the shortcuts started.
    SettingsModels held(SettingsModels::Held{{13, 0x900}});
    // Built without a parent and never shown; the layout can be asked for all the same. The
    // combination was refused at the start, so the action has no shortcut to show.
    ShortcutKeys unset(held.hotkeys, Action::chooser, KeyLook::mainRow(), true);
    ASSERT_EQ(unset.layout().items.size(), 1u);
    EXPECT_EQ(unset.layout().items[0].kind, Kind::placeholder);
    EXPECT_EQ(unset.layout().items[0].text, QStringLiteral("Not set"));
    EXPECT_EQ(unset.layout().metrics, KeyLook::mainRow().regular);
    EXPECT_EQ(unset.accessibleName(), QStringLiteral("Not set"));
}

TEST_F(Recorder, WithAWidthNotSetIsExactlyThatWideAndTheRecordersPlaceholderStretchesToFillIt)
{
    // Another program held the combination when the shortcuts started.
    SettingsModels held(SettingsModels::Held{{0, 0x900}});
    held.layout.useUSLetters();
    ShortcutKeys wide(held.hotkeys, Action::captureArea, KeyLook::setup(), false, 288.0);
    EXPECT_EQ(wide.layout().size.width(), 288);
    EXPECT_EQ(wide.layout().items.at(0).text, QStringLiteral("Not set"));

    // Replaces the source of the held modifiers before the recording starts, so that keys held on
    // a real keyboard cannot change the layout.
    wide.heldModifiers = [] { return Qt::KeyboardModifiers(); };
    held.hotkeys.beginRecording(Recording::settings(Action::captureArea));
    EXPECT_EQ(wide.layout().size.width(), 288);
    // The placeholder is the only item at this point, so it has to take up the whole 288.
    EXPECT_EQ(wide.layout().items.at(0).rect.width(), 288);
    // A stray key: the long request fits beside the key's cap.
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, 13 + held.layout.scanCodeOffset, 0, 0);
    QApplication::sendEvent(&wide, &w);
    const auto items = wide.layout().items;
    // The request, a plus sign and the cap for W.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, QStringLiteral("Ctrl, Alt or Super"));
    EXPECT_EQ(items[2].cap.face.name, QStringLiteral("W"));
    // Measured from the left edge of the request to the right edge of the cap: the three items
    // together fill the width exactly, so the request gives up just the room that the plus sign
    // and the cap need.
    EXPECT_DOUBLE_EQ(items[2].rect.right() - items[0].rect.left(), wide.layout().size.width());
}

TEST_F(Recorder, WhileRecordingTheWindowsOwnShortcutsDoNotFire)
{
    int quits = 0;
    auto* quit = new QAction(&window);
    quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
    // A QAction's shortcut only works once the action belongs to a widget, here the window that
    // also holds the recorder.
    window.addAction(quit);
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    // Shortcuts and keyboard focus both need an active window, so the test cannot go on without
    // one.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Keys go where the focus is, as the keyboard's do.
    QWidget* const focused = nullptr;
    record();
    EXPECT_TRUE(keys->hasFocus());
    QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 0);

    endRecording();
    // The same key press now triggers the action, which shows that it was the recording that held
    // it back and not a shortcut that never worked.
    QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(Recorder, LeavingTheProgramEndsTheRecordingAndItsProblem)
{
    record();
    // Leaves a stray key and its problem text behind, so there is something to clear when the
    // program loses the foreground.
    press(13, Qt::NoModifier);
    EXPECT_FALSE(problem.isEmpty());
    // Emitted by hand, like a switch to another program. Recording, problem text and stray key all
    // have to go, or the user would come back to a recorder still waiting for keys.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(keys->isRecording());
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_FALSE(keys->stray().has_value());
}

} // namespace
