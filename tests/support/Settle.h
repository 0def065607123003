#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace testsupport {

// Lets the pool finish and delivers every queued answer, round after round, since an answer may
// queue more work. With `deletions`, objects handed to deleteLater go as well.
inline void settle(int rounds = 8, bool deletions = false)
{
    for (int round = 0; round < rounds; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        if (deletions)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace testsupport
