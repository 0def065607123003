#pragma once

// Shared by the model tests of the capture engine and its catalogue: a scripted screen, the engine
// over it, and a wait for their queued answers.

#include "capture/CaptureEngine.h"
#include "fakes/FakeScreen.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace enginetest {

using Policy = platform::RunningApplication::ActivationPolicy;
using fakes::FakeScreen;

constexpr qint64 editorPID = 200;
constexpr qint64 ownPID = FakeScreen::defaultOwnPID;
inline const QColor background = FakeScreen::defaultBackground;

inline int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

inline fakes::FakeScreen::Application application(qint64 pid, const QString& name, const QString& bundle = {},
                                                  Policy policy = Policy::regular)
{
    fakes::FakeScreen::Application app;
    app.running.processID = pid;
    app.running.localizedName = name;
    app.running.bundleIdentifier = bundle;
    app.running.activationPolicy = policy;
    return app;
}

inline fakes::FakeScreen::Window window(quint32 id, qint64 owner, const QRectF& frame, const QString& title = {},
                                        QColor colour = Qt::white)
{
    fakes::FakeScreen::Window w;
    w.id = id;
    w.owner = owner;
    w.frame = frame;
    w.title = title;
    w.colour = colour;
    return w;
}

// Collects one asynchronous answer and checks that it came queued and only once.
template <class T>
class Answer {
public:
    capture::CaptureCompletion<T> completion()
    {
        return [this](capture::CaptureResult<T> result) {
            ++calls_;
            result_.emplace(std::move(result));
        };
    }
    int calls() const { return calls_; }

    // Spins the event loop (bounded) until the answer is in, then a little more to see that no second
    // answer follows.
    capture::CaptureResult<T> take()
    {
        const bool arrived = QTest::qWaitFor([this] { return calls_ > 0; }, 5000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(arrived) << "no answer";
        EXPECT_EQ(calls_, arrived ? 1 : 0) << "answered more than once";
        if (!result_)
            return platform::unexpected(capture::CaptureError(
                platform::ScreenError{platform::ScreenError::Kind::unreadable, QStringLiteral("no answer")}));
        return *result_;
    }

private:
    int calls_ = 0;
    std::optional<capture::CaptureResult<T>> result_;
};

// Starts an operation with a completion and waits for its answer; fails the test when the answer
// came inside the call.
template <class T, class Start>
capture::CaptureResult<T> await(Start start)
{
    Answer<T> answer;
    start(answer.completion());
    EXPECT_EQ(answer.calls(), 0) << "answered inside the call";
    return answer.take();
}

// Starts an operation while the screen holds back its next answer (held by the test beforehand),
// cancels the token once that answer is in flight, then lets it come.
template <class T, class Start>
capture::CaptureResult<T> cancelInFlight(fakes::FakeScreen& screen, const platform::CancelToken& token, Start start)
{
    Answer<T> answer;
    start(answer.completion());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.heldCount() > 0; }, 5000)) << "nothing in flight";
    EXPECT_EQ(answer.calls(), 0);
    token.cancel();
    screen.releaseHeld();
    return answer.take();
}

// The same for operations that answer with a plain value.
template <class T, class Start>
T awaitValue(Start start)
{
    std::optional<T> value;
    int calls = 0;
    start([&](T v) {
        ++calls;
        value = std::move(v);
    });
    EXPECT_EQ(calls, 0) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000)) << "no answer";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    return value.value_or(T{});
}

class EngineTest : public testing::Test {
protected:
    fakes::FakeScreen screen;
    capture::CaptureEngine engine{screen};
    capture::CaptureCatalogue& catalogue = engine.catalogue();
    platform::CancelToken token;

    capture::CaptureResult<std::vector<capture::CaptureSource>> list()
    {
        return await<std::vector<capture::CaptureSource>>([&](auto done) { catalogue.listSources(token, done); });
    }
    capture::CaptureResult<capture::CapturedFrame> capture(const capture::CaptureSource& source)
    {
        return await<capture::CapturedFrame>([&](auto done) { engine.captureSource(source, token, done); });
    }
};

inline const capture::CaptureSource* findSource(const std::vector<capture::CaptureSource>& sources, const QString& id)
{
    for (const auto& s : sources)
        if (s.id == id)
            return &s;
    return nullptr;
}

inline std::vector<QString> ids(const std::vector<capture::CaptureSource>& sources)
{
    std::vector<QString> out;
    for (const auto& s : sources)
        out.push_back(s.id);
    return out;
}

} // namespace enginetest
