#pragma once

// A capture session and its delivery over the in-memory platform: the scripted engine, a manual clock,
// the in-memory clipboard and file system, and a recording trace. Work on the pool (encoding, saving) is real;
// settle() waits for it and delivers every queued answer, so no test waits on a timer.

#include "capture/CaptureDelivery.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeCaptureProvider.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/RecordingTrace.h"
#include "support/Settle.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>

namespace sessiontest {

using namespace std::chrono_literals;
using capture::CaptureDelivery;
using capture::CapturedFrame;
using capture::CaptureSession;
using capture::CaptureSource;
using Delivery = CaptureDelivery::Report;
using Preview = CaptureSession::Preview;
using Call = fakes::FakeCaptureProvider::Call;

inline const QString folderPath = QStringLiteral("/home/ada/Shots");

class SessionTest : public testing::Test {
protected:
    SessionTest()
    {
        files.addFolder(folderPath);
        engine.sources = {terminal, editor, browser, display};
        delivery = std::make_unique<CaptureDelivery>(engine, permission, files, clipboard, clock, trace);
        session = std::make_unique<CaptureSession>(engine, permission, *delivery, 150ms, clock, trace);
        session->onChange = [this] { ++changes; };
        session->onDismiss = [this] { ++dismissals; };
        delivery->onDelivered = [this](const Delivery& d) { outcomes.push_back(d); };
        session->onMarkup = [this](const CapturedFrame& frame, const CaptureSession::ArmPaste& arm) {
            markedUp.push_back(frame);
            markupArms.push_back(arm);
        };
        delivery->options = [] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{folderPath}}; };
    }

    ~SessionTest() override
    {
        session.reset();
        delivery.reset();
        settle();
    }

    static void settle() { testsupport::settle(8); }

    void openListed()
    {
        session->open([this] { ++presented; }, [this](int n) { armed.push_back(n); });
        settle();
    }

    // Selects a source and lets the debounce and the preview screenshot run.
    void selectAndPreview(const CaptureSource& source)
    {
        session->select(source);
        clock.advance(150ms);
        settle();
    }

    CapturedFrame frameOf(const CaptureSource& source) const { return engine.frameOf(source); }

    template <class T>
    const T* outcome(size_t index) const
    {
        return index < outcomes.size() ? std::get_if<T>(&outcomes[index].outcome) : nullptr;
    }

    // The kinds of the outcomes so far, by index into Delivery's variant.
    std::vector<size_t> outcomeKinds() const
    {
        std::vector<size_t> kinds;
        for (const auto& d : outcomes)
            kinds.push_back(d.outcome.index());
        return kinds;
    }

    QStringList savedNames() const
    {
        QStringList names;
        for (const QString& name : files.names(folderPath))
            if (!name.startsWith(QLatin1Char('.')))
                names << name;
        return names;
    }

    fakes::FakeClock clock;
    fakes::FakeDefaults defaults;
    bool quick = true;
    capture::ScreenRecordingPermission permission{defaults, [this] { return quick; }, [] { return true; },
                                                  [](QObject*, capture::CaptureCompletion<platform::Done>) {}};
    fakes::FakeCaptureProvider engine;
    fakes::FakeClipboard clipboard;
    fakes::FakeFileSystem files;
    fakes::RecordingTrace trace;
    std::unique_ptr<CaptureDelivery> delivery;
    std::unique_ptr<CaptureSession> session;

    const CaptureSource terminal = fakes::windowSource(QStringLiteral("w-1"), QStringLiteral("~/src"),
                                                       QStringLiteral("Terminal"));
    const CaptureSource editor = fakes::windowSource(QStringLiteral("w-2"), QStringLiteral("notes.txt"),
                                                     QStringLiteral("Editor"));
    const CaptureSource browser = fakes::windowSource(QStringLiteral("w-3"), QStringLiteral("Release notes"),
                                                      QStringLiteral("Browser"));
    const CaptureSource display = fakes::displaySource(QStringLiteral("d-1"), QStringLiteral("Built-in Display"));

    int changes = 0;
    int dismissals = 0;
    int presented = 0;
    std::vector<int> armed;
    std::vector<Delivery> outcomes;
    std::vector<CapturedFrame> markedUp;
    std::vector<CaptureSession::ArmPaste> markupArms;
};

// The delivery's own tests: the session is there for those that meet the picker.
using DeliveryTest = SessionTest;

// Indices of Delivery's cases.
enum Kind : size_t { copied, published, savedOnly, copyOnly, failed, sourceUnavailable };

} // namespace sessiontest
