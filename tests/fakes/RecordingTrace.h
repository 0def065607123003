/*
 * Turns begin, end and event calls into one list of marks in the order they took the mutex,
 * whichever thread they come from. An interval begun but not yet ended also waits in open_ under
 * its id, so a test can check that none is left over.
 */
#pragma once

#include "platform/Trace.h"

#include <QMutex>
#include <QString>

#include <map>
#include <vector>

namespace fakes {

// Keeps every signpost for tests to read.
class RecordingTrace final : public platform::Trace {
public:
    struct Mark {
        Category category;
        QString name;
        enum class What { begin, end, event } what;
        bool operator==(const Mark&) const = default;
    };

    IntervalID begin(Category c, const char* name) override
    {
        QMutexLocker lock(&mutex_);
        const IntervalID id = next_++;
        // Stored as the finished end mark, because end() gets only the id.
        open_[id] = {c, QString::fromUtf8(name), Mark::What::end};
        marks_.push_back({c, QString::fromUtf8(name), Mark::What::begin});
        return id;
    }
    void end(IntervalID id) override
    {
        QMutexLocker lock(&mutex_);
        auto it = open_.find(id);
        // An unknown or already ended id adds nothing: ending id 1 twice records one end.
        if (it == open_.end())
            return;
        marks_.push_back(it->second);
        open_.erase(it);
    }
    void event(Category c, const char* name) override
    {
        QMutexLocker lock(&mutex_);
        marks_.push_back({c, QString::fromUtf8(name), Mark::What::event});
    }

    std::vector<Mark> marks() const
    {
        QMutexLocker lock(&mutex_);
        return marks_;
    }
    int openIntervals() const
    {
        QMutexLocker lock(&mutex_);
        return static_cast<int>(open_.size());
    }

private:
    mutable QMutex mutex_;
    IntervalID next_ = 1;
    std::map<IntervalID, Mark> open_;
    std::vector<Mark> marks_;
};

} // namespace fakes
