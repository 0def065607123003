/*
 * Wires a draft to its outbox so that a test sets the answers beforehand and reads afterwards what
 * was asked for. A send goes from the draft through the outbox to the delivery callback, which
 * notes the message, picks the next outcome and posts the answer. Until settle() has run the queue
 * that answer has not arrived, so a test can look at the state in between. Drafts made in one test
 * share the clock, the defaults and the outbox, and so see what an earlier one stored.
 */
#pragma once

// A feedback draft over a real outbox in a temporary folder, whose deliveries and capture encodes
// answer through the queue with what the test set.

#include "services/FeedbackDraft.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "platform/Task.h"
#include "services/FeedbackOutbox.h"
#include "support/Settle.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

namespace feedbacktest {

using namespace services;
using namespace std::chrono_literals;
using testsupport::settle;

const FeedbackDetails kDetails{QStringLiteral("2.1"),   QStringLiteral("210"), QStringLiteral("6.1"),
                               QStringLiteral("ready"), QStringLiteral("PNG"), QString()};

// The image has 40 by 20 actual pixels; the scale of 2 does not alter the size a draft is expected
// to show.
inline capture::CapturedFrame frame(QString title = QStringLiteral("Notes"), QString detail = QStringLiteral("Editor"))
{
    capture::CapturedFrame f;
    f.image = QImage(40, 20, QImage::Format_RGB32);
    f.image.fill(Qt::red);
    f.scale = 2;
    f.source.title = std::move(title);
    f.source.detail = std::move(detail);
    return f;
}

class FeedbackDraftTest : public testing::Test {
protected:
    FeedbackDraftTest()
    {
        outbox = std::make_unique<FeedbackOutbox>(
            folder, 600s,
            [this](const FeedbackMessage& m, FeedbackOutbox::Answer a) {
                delivered.push_back(m);
                if (holdDeliveries) {
                    held.push_back(a);
                    return;
                }
                // Outcomes are used up from the front, and an empty queue means sent, so a test
                // lists only the answers that differ from that.
                const FeedbackOutcome outcome = outcomes.empty() ? FeedbackOutcome::sent : outcomes.front();
                if (!outcomes.empty())
                    outcomes.pop_front();
                platform::postQueued(&context, [a, outcome] { a(outcome); });
            },
            clock);
    }

    // Encoding answers through the queue with bytes of the sizes set for each format.
    FeedbackDraft::Encode encoder()
    {
        return [this](const QImage&, double, capture::CaptureFormat format,
                      std::function<void(std::optional<QByteArray>)> done) {
            encodes.push_back(format);
            // Read when the encode is asked for, not when it answers: a later change of the sizes
            // does not reach an encode already under way. No value stands for a failed encode.
            const std::optional<qint64> size = format == capture::CaptureFormat::png ? pngSize : jpegSize;
            platform::postQueued(&context,
                                 [done, size] { done(size ? std::optional(QByteArray(*size, 'p')) : std::nullopt); });
        };
    }

    // An empty replyTo is a given address that happens to be empty, while nullopt lets the draft
    // fall back to the stored one. The draft comes back settled, so the encode of its last capture
    // has already answered.
    std::unique_ptr<FeedbackDraft> draft(const std::optional<capture::CapturedFrame>& last = std::nullopt,
                                         std::optional<QString> replyTo = QString())
    {
        auto made = std::make_unique<FeedbackDraft>(kDetails, std::move(replyTo), last, std::nullopt,
                                                    FeedbackDraft::Context{*outbox, defaults, clock, encoder()});
        settle();
        return made;
    }

    QString file(const QString& name, qint64 size)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        testsupport::writeFile(path, QByteArray(size, 'f'));
        return path;
    }

    void sendAndSettle(FeedbackDraft& d)
    {
        d.send();
        settle();
    }

    QTemporaryDir home;
    QString folder = home.path() + QStringLiteral("/Feedback Outbox");
    QObject context;
    fakes::FakeClock clock;
    fakes::FakeDefaults defaults;
    std::deque<FeedbackOutcome> outcomes;
    std::vector<FeedbackMessage> delivered;
    // Deliveries that never answer while set: the draft stays sending.
    bool holdDeliveries = false;
    std::vector<FeedbackOutbox::Answer> held;
    std::vector<capture::CaptureFormat> encodes;
    std::optional<qint64> pngSize = 1000, jpegSize = 500;
    // Declared last and therefore destroyed first, while the members its delivery callback uses
    // still exist.
    std::unique_ptr<FeedbackOutbox> outbox;
};

} // namespace feedbacktest
