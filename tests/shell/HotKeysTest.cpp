/*
 * Checks HotKeys, which ties each action to a key combination, against a fake settings store, a
 * fake system that grants or refuses grabs, and a fake keyboard layout. start() turns stored
 * settings and defaults into bindings and registers them; setting, resetting and recording then
 * change bindings, grabs or stored values, and a refused change must leave them as they were. The
 * fixture does not call start(), so a test can first seed the store or make the system refuse.
 */
#include "prefs/HotKeys.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeGlobalHotKeys.h"
#include "fakes/FakeKeyboardLayout.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using look::Shortcut;
using prefs::HotKeys;
using Action = HotKeys::Action;

namespace {

// Flag sums appear in decimal in the stored JSON: 0x900 is 2304, and Ctrl+Super, 0x1100, is 4352.
constexpr quint32 ctrlAlt = 0x900;
// Each pair is a key code and its flags. Code 0 is a real key, A, so zero cannot stand for a
// missing code.
const Shortcut ctrlAltW{13, ctrlAlt}, ctrlAltR{15, ctrlAlt}, ctrlSuperS{1, 0x1100}, ctrlAltA{0, ctrlAlt};

struct HotKeysFixture : ::testing::Test {
    explicit HotKeysFixture(const QJsonObject& stored = {}) : defaults(stored) {}
    fakes::FakeDefaults defaults;
    fakes::FakeGlobalHotKeys system;
    fakes::FakeKeyboardLayout layout;
    // Declared after the three fakes it is given, because members are initialised in this order
    // and destroyed in the reverse one.
    HotKeys hotKeys{defaults, system, layout};
    std::vector<std::pair<Action, quint32>> presses;

    void SetUp() override
    {
        hotKeys.onPress = [this](Action action, quint32 time) { presses.emplace_back(action, time); };
    }
    std::map<Action, Shortcut> defaultBindings() const
    {
        return {{Action::chooser, ctrlAltW},
                {Action::repeatCapture, ctrlAltR},
                {Action::captureFront, ctrlSuperS},
                {Action::captureArea, ctrlAltA}};
    }
    // What is stored and registered right now, to show that a failed operation changed nothing.
    std::tuple<std::map<Action, Shortcut>, QJsonObject,
               std::map<Shortcut, prefs::HotKeyRegistrations::Registration>::size_type, size_t>
    snapshot() const
    {
        // Bindings and stored values are compared in full, registrations and grabs only by number.
        // Counting on both sides shows a grab left behind in the system as well as an entry left
        // in the table of HotKeys.
        return {hotKeys.bindings(), defaults.storedValues(), hotKeys.registrations().registered().size(),
                system.grabs.size()};
    }
};

// Settings hold a shortcut as JSON text, not as a JSON object; the garbage case shows that an
// object is thrown out.
QString json(quint32 code, quint32 flags)
{
    return QString::fromUtf8(Shortcut{code, flags}.jsonData());
}

} // namespace

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// storedAfter is what start() leaves in the settings, and result is false when an action ends up
// without its shortcut.
struct StartCase {
    const char* name;
    QJsonObject stored;
    std::map<Action, Shortcut> bindings;
    QJsonObject storedAfter;
    bool result;
};

class HotKeysStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(HotKeysStart, StoredSettingsBecomeBindings)
{
    const StartCase& c = GetParam();
    fakes::FakeDefaults defaults(c.stored);
    fakes::FakeGlobalHotKeys system;
    fakes::FakeKeyboardLayout layout;
    HotKeys hotKeys(defaults, system, layout);
    EXPECT_EQ(hotKeys.start(), c.result);
    EXPECT_EQ(hotKeys.bindings(), c.bindings);
    EXPECT_EQ(defaults.storedValues(), c.storedAfter);
    // Every binding is registered with the system under its own combination.
    EXPECT_EQ(hotKeys.registrations().registered().size(), c.bindings.size());
    for (const auto& [action, shortcut] : c.bindings)
        EXPECT_TRUE(system.isGrabbed(shortcut.code, shortcut.flags)) << int(action);
}

// In the garbage case the values are cut-off JSON, an object instead of text, and negative flags;
// each is removed and its default used, and start() still returns true. In storedDefault the text
// has its keys in another order, but 2304 and 13 are 0x900 and W, the chooser's own default, so
// the entry is removed as redundant. The key "other" does not belong to a shortcut and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, HotKeysStart,
    ::testing::Values(
        StartCase{"nothingStored",
                  {},
                  {{Action::chooser, ctrlAltW},
                   {Action::repeatCapture, ctrlAltR},
                   {Action::captureFront, ctrlSuperS},
                   {Action::captureArea, ctrlAltA}},
                  {},
                  true},
        // Super+Shift+A for the window list; the area keeps Ctrl+Alt+A because the flags differ.
        StartCase{"customChooser",
                  {{QStringLiteral("shortcut.1"), json(0, 0x1200)}},
                  {{Action::chooser, Shortcut{0, 0x1200}},
                   {Action::repeatCapture, ctrlAltR},
                   {Action::captureFront, ctrlSuperS},
                   {Action::captureArea, ctrlAltA}},
                  {{QStringLiteral("shortcut.1"), json(0, 0x1200)}},
                  true},
        // The window list takes Ctrl+Alt+R: repeat's default then clashes and stays unbound.
        StartCase{"clash",
                  {{QStringLiteral("shortcut.1"), json(15, ctrlAlt)}},
                  {{Action::chooser, ctrlAltR}, {Action::captureFront, ctrlSuperS}, {Action::captureArea, ctrlAltA}},
                  {{QStringLiteral("shortcut.1"), json(15, ctrlAlt)}},
                  false},
        StartCase{
            "garbage",
            {{QStringLiteral("shortcut.3"), QStringLiteral("{\"code\":1")},
             {QStringLiteral("shortcut.4"), QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("flags"), 2304}}},
             {QStringLiteral("shortcut.2"), QStringLiteral(R"({"code":15,"flags":-1})")}},
            {{Action::chooser, ctrlAltW},
             {Action::repeatCapture, ctrlAltR},
             {Action::captureFront, ctrlSuperS},
             {Action::captureArea, ctrlAltA}},
            {},
            true},
        StartCase{"storedDefault",
                  {{QStringLiteral("shortcut.1"), QStringLiteral(R"({"flags":2304,"code":13})")},
                   {QStringLiteral("shortcut.3"), QStringLiteral(R"({"code":1,"flags":4352})")},
                   {QStringLiteral("other"), 1}},
                  {{Action::chooser, ctrlAltW},
                   {Action::repeatCapture, ctrlAltR},
                   {Action::captureFront, ctrlSuperS},
                   {Action::captureArea, ctrlAltA}},
                  {{QStringLiteral("other"), 1}},
                  true},
        // The front window's default is Ctrl+Super+S: Ctrl+Alt+S for it is a shortcut of the user's.
        StartCase{"frontOnCtrlAlt",
                  {{QStringLiteral("shortcut.3"), json(1, ctrlAlt)}},
                  {{Action::chooser, ctrlAltW},
                   {Action::repeatCapture, ctrlAltR},
                   {Action::captureFront, Shortcut{1, ctrlAlt}},
                   {Action::captureArea, ctrlAltA}},
                  {{QStringLiteral("shortcut.3"), json(1, ctrlAlt)}},
                  true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(HotKeysFixture, StartGivesIdsFromOneWithOurSignature)
{
    ASSERT_TRUE(hotKeys.start());
    // Four registrations take ids 1 to 4, the chooser getting 1 and the area 4, and nextID() is
    // then 4: it gives the last id handed out, not the one to come.
    EXPECT_EQ(hotKeys.registrations().nextID(), 4u);
    EXPECT_EQ(hotKeys.registrations().registered().at(ctrlAltW).id, 1u);
    EXPECT_EQ(hotKeys.registrations().registered().at(ctrlAltA).id, 4u);
    for (const auto& [ref, grab] : system.grabs)
        EXPECT_EQ(grab.id.signature, 0x51424854u);
}

TEST_F(HotKeysFixture, StartFailsWithoutAHandlerAndLoadsNothing)
{
    // The handler comes first: when it is refused, start() ends with no bindings, no attempt to
    // register and no interest in layout changes, as the spy's zero shows.
    system.refuseHandler = true;
    EXPECT_FALSE(hotKeys.start());
    EXPECT_TRUE(hotKeys.bindings().empty());
    EXPECT_EQ(system.registerCalls, 0);
    QSignalSpy spy(&hotKeys, &HotKeys::changed);
    layout.switchLayout();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(HotKeysFixture, SettingAShortcutStoresOnlyWhatIsNotTheDefault)
{
    ASSERT_TRUE(hotKeys.start());
    QSignalSpy spy(&hotKeys, &HotKeys::changed);
    // 0x900 with the shift bit, 0x200, is 0xB00, which is the 2816 expected in the stored text
    // below.
    const Shortcut withShift{13, ctrlAlt | Shortcut::shiftBit};
    ASSERT_TRUE(hotKeys.setShortcut(withShift, Action::chooser));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("shortcut.1")), QStringLiteral(R"({"code":13,"flags":2816})"));
    EXPECT_TRUE(system.isGrabbed(13, ctrlAlt | Shortcut::shiftBit));
    EXPECT_FALSE(system.isGrabbed(13, ctrlAlt)) << "the old combination is released";
    EXPECT_TRUE(hotKeys.differsFromDefault(Action::chooser));
    EXPECT_EQ(spy.count(), 1);

    ASSERT_TRUE(hotKeys.setShortcut(ctrlAltW, Action::chooser));
    EXPECT_FALSE(defaults.contains(QStringLiteral("shortcut.1")));
    EXPECT_FALSE(hotKeys.differsFromDefault(Action::chooser));

    // The current shortcut again: found registered, nothing registered anew.
    const int calls = system.registerCalls;
    ASSERT_TRUE(hotKeys.setShortcut(ctrlAltW, Action::chooser));
    EXPECT_EQ(system.registerCalls, calls);
    EXPECT_TRUE(system.isGrabbed(13, ctrlAlt));
}

TEST_F(HotKeysFixture, AConflictChangesNothing)
{
    // Stored before start(), which reads it, so that repeat holds Super+R. A refusal that wrongly
    // fell back to the default would then show.
    defaults.setValue(QStringLiteral("shortcut.2"), json(15, Shortcut::superBit));
    ASSERT_TRUE(hotKeys.start());
    const auto before = snapshot();
    const int calls = system.registerCalls;

    // Another action's combination: refused before anything is registered.
    auto taken = hotKeys.setShortcut(ctrlSuperS, Action::repeatCapture);
    ASSERT_FALSE(taken);
    EXPECT_EQ(HotKeys::description(taken.error()),
              QStringLiteral("That shortcut is unavailable. Choose another combination."));
    EXPECT_EQ(system.registerCalls, calls);

    // A combination another program holds.
    system.heldElsewhere.insert({17, ctrlAlt});
    auto refused = hotKeys.setShortcut({17, ctrlAlt}, Action::repeatCapture);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HotKeys::RegistrationError::conflict);
    EXPECT_EQ(snapshot(), before);
    // snapshot() only counts grabs, so this checks that the one kept is still the old combination.
    EXPECT_TRUE(system.isGrabbed(15, Shortcut::superBit));
}

TEST_F(HotKeysFixture, ResetWhileADefaultIsHeldElsewhereChangesNothing)
{
    defaults.setValue(QStringLiteral("shortcut.1"), json(13, Shortcut::superBit));
    defaults.setValue(QStringLiteral("shortcut.4"), json(0, Shortcut::superBit));
    ASSERT_TRUE(hotKeys.start());
    // With the area's default held elsewhere the reset fails as a whole, although the chooser's
    // Ctrl+Alt+W was free to take. Both custom shortcuts must survive, in the bindings and in the
    // store.
    system.heldElsewhere.insert({0, ctrlAlt});
    const auto before = snapshot();
    auto reset = hotKeys.resetToDefaults();
    ASSERT_FALSE(reset);
    EXPECT_EQ(HotKeys::description(reset.error()),
              QStringLiteral(
                  "A default shortcut is in use. Your shortcuts are unchanged. Free the combination and try again."));
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(system.isGrabbed(13, ctrlAlt)) << "the batch's own registrations are withdrawn";
}

TEST_F(HotKeysFixture, ResetReusesSwappedDefaultsAndDropsTheRest)
{
    ASSERT_TRUE(hotKeys.start());
    // Two actions cannot swap directly, since a combination bound to another action is refused.
    // The chooser first moves to Super+W, repeat takes the freed Ctrl+Alt+W, and the chooser then
    // takes the freed Ctrl+Alt+R.
    ASSERT_TRUE(hotKeys.setShortcut({13, Shortcut::superBit}, Action::chooser));
    ASSERT_TRUE(hotKeys.setShortcut(ctrlAltW, Action::repeatCapture));
    ASSERT_TRUE(hotKeys.setShortcut(ctrlAltR, Action::chooser));
    const auto idW = hotKeys.registrations().registered().at(ctrlAltW).id;
    const auto idR = hotKeys.registrations().registered().at(ctrlAltR).id;
    ASSERT_TRUE(hotKeys.setShortcut({1, Shortcut::superBit}, Action::captureFront));
    const int calls = system.registerCalls;
    QSignalSpy spy(&hotKeys, &HotKeys::changed);

    ASSERT_TRUE(hotKeys.resetToDefaults());
    EXPECT_EQ(hotKeys.bindings(), defaultBindings());
    // Ctrl+Alt+W and Ctrl+Alt+R were already registered, only for each other's action, so the
    // reset reassigns them and their ids stay. Ctrl+Alt+A was never given up, which leaves
    // Ctrl+Super+S as the one new registration.
    EXPECT_EQ(hotKeys.registrations().registered().at(ctrlAltW).id, idW);
    EXPECT_EQ(hotKeys.registrations().registered().at(ctrlAltR).id, idR);
    EXPECT_EQ(system.registerCalls, calls + 1) << "only Ctrl+Super+S is registered anew";
    EXPECT_EQ(hotKeys.registrations().registered().size(), 4u);
    EXPECT_EQ(system.grabs.size(), 4u);
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    EXPECT_EQ(spy.count(), 1);
    for (Action action : HotKeys::allActions)
        EXPECT_FALSE(hotKeys.differsFromDefault(action));
}

TEST_F(HotKeysFixture, PressesRunTheirActionWithTheEventTime)
{
    ASSERT_TRUE(hotKeys.start());
    EXPECT_TRUE(system.press(15, ctrlAlt, 777));
    EXPECT_TRUE(system.press(0, ctrlAlt, 778));
    EXPECT_EQ(presses,
              (std::vector<std::pair<Action, quint32>>{{Action::repeatCapture, 777}, {Action::captureArea, 778}}));

    // Id 1 belongs to a live shortcut, so it is the signature alone that turns this event away.
    // The next call has an id that was not handed out and is ignored.
    EXPECT_FALSE(hotKeys.eventHandler({0x41424344, 1}, 1)) << "another signature is not ours";
    hotKeys.handlePress(999, 1);
    EXPECT_EQ(presses.size(), 2u);
}

TEST_F(HotKeysFixture, RecordingPausesEveryShortcutUntilTheSameRecorderEnds)
{
    ASSERT_TRUE(hotKeys.start());
    const auto idR = hotKeys.registrations().registered().at(ctrlAltR).id;
    const auto chooserRow = HotKeys::Recorder::settings(Action::chooser);
    hotKeys.beginRecording(chooserRow);
    EXPECT_TRUE(system.grabs.empty());
    EXPECT_TRUE(hotKeys.registrations().registered().empty());
    EXPECT_EQ(hotKeys.bindings(), defaultBindings());
    // The bindings equal the defaults here, yet this is true for all four: an action whose
    // shortcut is not registered also counts as differing.
    for (Action action : HotKeys::allActions)
        EXPECT_TRUE(hotKeys.differsFromDefault(action));
    hotKeys.handlePress(idR, 1);
    EXPECT_TRUE(presses.empty());

    // Recording ends only for the recorder that began it; another settings row or the setup
    // recorder must not bring the grabs back early.
    hotKeys.endRecording(HotKeys::Recorder::settings(Action::captureArea));
    hotKeys.endRecording(HotKeys::Recorder::setup());
    EXPECT_EQ(hotKeys.recording(), chooserRow);
    EXPECT_TRUE(system.grabs.empty());

    // Taken by another program meanwhile: that one stays unregistered, silently.
    system.heldElsewhere.insert({1, 0x1100});
    hotKeys.endRecording(chooserRow);
    EXPECT_FALSE(hotKeys.recording());
    EXPECT_EQ(system.grabs.size(), 3u);
    EXPECT_EQ(hotKeys.bindings(), defaultBindings());
    EXPECT_TRUE(hotKeys.differsFromDefault(Action::captureFront));
    EXPECT_FALSE(hotKeys.differsFromDefault(Action::chooser));
    EXPECT_TRUE(system.press(15, ctrlAlt));
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(HotKeysFixture, LayoutChangesAreToldUntilStop)
{
    ASSERT_TRUE(hotKeys.start());
    QSignalSpy spy(&hotKeys, &HotKeys::changed);
    layout.switchLayout();
    EXPECT_EQ(spy.count(), 1);
    // Bindings hold key codes, not letters, so a new layout changes none of them although the
    // signal is sent.
    EXPECT_EQ(hotKeys.bindings(), defaultBindings());

    hotKeys.stop();
    EXPECT_TRUE(system.grabs.empty());
    EXPECT_FALSE(system.handler);
    EXPECT_EQ(hotKeys.bindings(), defaultBindings()) << "bindings stay for the menus";
    layout.switchLayout();
    // Still one: stop() also ends the listening to layout changes.
    EXPECT_EQ(spy.count(), 1);
}

TEST(HotKeysAction, RawValues)
{
    // These numbers are part of the settings keys, so renumbering an action would detach it from
    // what is already stored. 0 and 5, just outside the range, give no action.
    EXPECT_EQ(HotKeys::actionFromRaw(1), Action::chooser);
    EXPECT_EQ(HotKeys::actionFromRaw(4), Action::captureArea);
    EXPECT_FALSE(HotKeys::actionFromRaw(0));
    EXPECT_FALSE(HotKeys::actionFromRaw(5));
    EXPECT_EQ(HotKeys::settingsKey(Action::captureFront), QStringLiteral("shortcut.3"));
}
