/*
 * Binds four actions to global shortcuts and turns a system press into a call of onPress. Three
 * states work together: bindings_ says which shortcut an action has, registrations_ which
 * combinations the system holds now, and the defaults what the next start() reads. They may
 * differ: recording empties the registrations but leaves the bindings, from which endRecording
 * registers again. A press travels from the system through eventHandler to handlePress, which
 * finds the action by way of the binding.
 */
#include "prefs/HotKeys.h"

#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"
#include "platform/StoredKeys.h"

namespace prefs {

using look::Shortcut;

std::optional<HotKeys::Action> HotKeys::actionFromRaw(quint32 raw)
{
    // Checked before the cast, which would accept other numbers and yield an Action with no
    // enumerator. The bounds must follow the enum.
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<Action>(raw);
}

QString HotKeys::settingsKey(Action action)
{
    // The name is looked up by the action's number, so renumbering the enum would change which
    // stored shortcut an action reads.
    return platform::stored::shortcut(static_cast<quint32>(action)).name;
}

Shortcut HotKeys::defaultShortcut(Action action)
{
    // W, R, S, A at their ANSI positions.
    switch (action) {
    case Action::chooser: return {platform::keys::w, defaultFlags};
    case Action::repeatCapture: return {platform::keys::r, defaultFlags};
    case Action::captureFront: return {platform::keys::s, frontDefaultFlags};
    case Action::captureArea: return {platform::keys::a, defaultFlags};
    }
    return {};
}

bool HotKeys::isDefault(const Shortcut& shortcut, Action action)
{
    return shortcut == defaultShortcut(action);
}

QString HotKeys::description(RegistrationError error)
{
    switch (error) {
    case RegistrationError::conflict:
        return QStringLiteral("That shortcut is unavailable. Choose another combination.");
    case RegistrationError::resetConflict:
        return QStringLiteral(
            "A default shortcut is in use. Your shortcuts are unchanged. Free the combination and try again.");
    }
    return {};
}

HotKeys::HotKeys(platform::Defaults& defaults, platform::GlobalHotKeys& system, platform::KeyboardLayout& layout,
                 QObject* parent)
    : QObject(parent), defaults_(defaults), system_(system), layout_(layout)
{
}

bool HotKeys::start()
{
    // The handler is called on the main thread and never outlives stop(); the object is not owned by it.
    if (!system_.installHandler([this](platform::HotKeyID id, quint32 time) { return eventHandler(id, time); }))
        return false;
    handlerInstalled_ = true;
    layoutObserver_ = connect(&layout_, &platform::KeyboardLayout::changed, this, &HotKeys::layoutChanged);
    bool allBound = true;
    for (Action action : allActions) {
        std::optional<Shortcut> stored;
        if (auto text = defaults_.stringValue(settingsKey(action)))
            stored = Shortcut::fromJsonData(text->toUtf8());
        // A failure leaves this action without a binding and its stored text untouched, and the
        // loop goes on. If chooser and captureArea have the same stored shortcut, chooser gets it,
        // captureArea stays unbound and start() returns false.
        if (!setShortcut(stored.value_or(defaultShortcut(action)), action))
            allBound = false;
    }
    return allBound;
}

platform::Expected<platform::Done, HotKeys::RegistrationError> HotKeys::setShortcut(const Shortcut& shortcut,
                                                                                    Action action)
{
    // Needed because registerAll reports success for a combination it already holds, which would
    // let two actions share one. Asking the bindings also works during recording, when the
    // registrations are empty.
    for (const auto& [other, bound] : bindings_)
        if (other != action && bound == shortcut)
            return platform::unexpected(RegistrationError::conflict);
    const bool isDefaultValue = isDefault(shortcut, action);
    // The new combination is taken before the old one is released, so a refusal leaves the old
    // shortcut working.
    if (!registrations_.registerAll({shortcut}))
        return platform::unexpected(RegistrationError::conflict);
    // When the shortcut is unchanged, registerAll kept the existing registration, and releasing it
    // here would leave the action dead.
    if (auto old = bindings_.find(action); old != bindings_.end() && old->second != shortcut)
        registrations_.unregister(old->second);
    // A default is stored as a missing value, which start() reads as the default.
    if (isDefaultValue)
        defaults_.remove(settingsKey(action));
    else
        defaults_.setValue(settingsKey(action), QString::fromUtf8(shortcut.jsonData()));
    bindings_[action] = shortcut;
    Q_EMIT changed();
    return platform::Done{};
}

bool HotKeys::differsFromDefault(Action action) const
{
    auto bound = bindings_.find(action);
    // Also true for an action with no binding, or whose default is not registered at the moment,
    // as during recording.
    if (bound == bindings_.end() || !isDefault(bound->second, action))
        return true;
    return !registrations_.contains(bound->second);
}

platform::Expected<platform::Done, HotKeys::RegistrationError> HotKeys::resetToDefaults()
{
    std::map<Action, Shortcut> defaults;
    std::vector<Shortcut> order;
    for (Action action : allActions) {
        defaults[action] = defaultShortcut(action);
        order.push_back(defaultShortcut(action));
    }
    // A refusal returns before registrations, bindings or stored values have changed. A default
    // that another action holds now is no conflict: its registration stays, and the new bindings_
    // give it to its own action.
    if (!registrations_.registerAll(order))
        return platform::unexpected(RegistrationError::resetConflict);
    registrations_.keepOnly(order);
    for (Action action : allActions)
        defaults_.remove(settingsKey(action));
    bindings_ = defaults;
    Q_EMIT changed();
    return platform::Done{};
}

void HotKeys::beginRecording(const Recorder& recorder)
{
    recording_ = recorder;
    // Releases the current combinations too, so that the user can press one of them while
    // recording.
    registrations_.unregisterEverything();
    Q_EMIT changed();
}

void HotKeys::endRecording(const Recorder& recorder)
{
    // Only the recorder that began last can end the recording. An empty recording_ equals no
    // recorder, so a second call does nothing.
    if (recording_ != recorder)
        return;
    recording_.reset();
    for (const auto& [action, shortcut] : bindings_)
        if (!registrations_.contains(shortcut))
            (void)registrations_.registerAll({shortcut}); // a combination taken meanwhile stays unregistered
    Q_EMIT changed();
}

void HotKeys::stop()
{
    disconnect(layoutObserver_);
    registrations_.unregisterEverything();
    if (handlerInstalled_) {
        system_.removeHandler();
        handlerInstalled_ = false;
    }
}

bool HotKeys::eventHandler(platform::HotKeyID id, quint32 eventTime)
{
    if (id.signature != HotKeyRegistrations::signature)
        return false;
    handlePress(id.number, eventTime);
    return true;
}

void HotKeys::handlePress(quint32 id, quint32 eventTime)
{
    // A shortcut that setShortcut has just registered stays silent too until endRecording.
    if (recording_)
        return;
    for (const auto& [action, shortcut] : bindings_) {
        const auto& registered = registrations_.registered();
        auto found = registered.find(shortcut);
        // Each registration gets a new number, so a late press of a released one matches nothing
        // here.
        if (found != registered.end() && found->second.id == id) {
            onPress(action, eventTime);
            // Leaves the loop at once, since the command may have changed the map being walked.
            return;
        }
    }
}

void HotKeys::layoutChanged()
{
    Q_EMIT changed();
}

std::optional<look::Shortcut> HotKeys::shortcut(Action action) const
{
    const auto it = bindings_.find(action);
    if (it == bindings_.end())
        return std::nullopt;
    return it->second;
}

std::optional<HotKeys::Action> HotKeys::recordingRow() const
{
    if (!recording_ || recording_->kind != Recorder::Kind::settings)
        return std::nullopt;
    return recording_->action;
}

} // namespace prefs
