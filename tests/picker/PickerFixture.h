#pragma once

// The list's model over a real capture session on the in-memory platform, with a peek that only
// records what it is told.

#include "capture/CaptureSessionFixture.h"
#include "picker/PickerBehavior.h"

namespace pickertest {

using namespace sessiontest;
using picker::PickerBehavior;
using picker::PickerKey;

inline PickerKey key(quint32 code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false, quint32 time = 0)
{
    return {code, modifiers, repeat, time};
}

// Space pressed or released at an event time, in milliseconds.
inline PickerKey spaceAt(quint32 time, bool repeat = false)
{
    return {picker::keys::space, {}, repeat, time};
}

struct RecordedPeek {
    bool open = false;
    int shown = 0;
    std::vector<bool> hides; // animated or not, one per hide asked
    bool haveScreen = true;
};

class PickerModelTest : public SessionTest {
protected:
    PickerModelTest()
    {
        PickerBehavior::Hooks hooks;
        hooks.peekOpen = [this] { return peek.open; };
        hooks.hidePeek = [this](bool animated) {
            peek.hides.push_back(animated);
            peek.open = false;
        };
        hooks.showPeek = [this](const CapturedFrame&) {
            if (!peek.haveScreen)
                return false;
            ++peek.shown;
            peek.open = true;
            return true;
        };
        hooks.markedText = [this] { return marked; };
        hooks.searchText = [this] { return typed; };
        hooks.capturePanel = [this] { ++panelCaptures; };
        behavior = std::make_unique<PickerBehavior>(*session, hooks);
    }

    // Held answers hold intervals of the trace: let them go while the trace still exists.
    ~PickerModelTest() override
    {
        for (Call call : {Call::list, Call::refresh, Call::capture})
            engine.release(call);
        settle();
    }

    // The list open with the terminal selected and its preview ready.
    void openWithPreview()
    {
        openListed();
        selectAndPreview(terminal);
    }

    RecordedPeek peek;
    bool marked = false;
    QString typed;
    int panelCaptures = 0;
    std::unique_ptr<PickerBehavior> behavior;
};

} // namespace pickertest
