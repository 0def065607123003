#pragma once

#include "platform/TextLineFinder.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <atomic>

namespace fakes {

// Answers the lines the test sets, from whatever thread asks, and remembers how it was asked.
class FakeTextLineFinder final : public platform::TextLineFinder {
public:
    void setLines(QList<QRect> lines)
    {
        QMutexLocker lock(&mutex_);
        lines_ = std::move(lines);
    }

    QList<QRect> findLines(const QImage& picture, double scale) const override
    {
        QMutexLocker lock(&mutex_);
        ++calls;
        lastSize = picture.size();
        lastScale = scale;
        calledOffMain = QThread::currentThread() != QCoreApplication::instance()->thread();
        return lines_;
    }

    mutable int calls = 0;
    mutable QSize lastSize;
    mutable double lastScale = 0;
    mutable bool calledOffMain = false;

private:
    mutable QMutex mutex_;
    QList<QRect> lines_;
};

} // namespace fakes
