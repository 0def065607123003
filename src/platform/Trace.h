#pragma once

#include <QString>

#include <cstdint>
#include <utility>

namespace platform {

// Signposts: named intervals and events in two categories, for logs and for benchmark traces.
// Thread-safe: encoding and saving mark intervals on worker threads.
class Trace {
public:
    enum class Category { Capture, Interaction };
    using IntervalID = std::uint64_t;

    virtual ~Trace() = default;

    virtual IntervalID begin(Category category, const char* name) = 0;
    virtual void end(IntervalID interval) = 0;
    virtual void event(Category category, const char* name) = 0;

    // An interval that ends when it goes out of scope (or at end()).
    class Interval {
    public:
        Interval(Trace& trace, Category category, const char* name) : trace_(&trace), id_(trace.begin(category, name))
        {
        }
        Interval(Interval&& other) noexcept : trace_(std::exchange(other.trace_, nullptr)), id_(other.id_) {}
        Interval(const Interval&) = delete;
        Interval& operator=(const Interval&) = delete;
        ~Interval() { end(); }
        void end()
        {
            if (trace_)
                std::exchange(trace_, nullptr)->end(id_);
        }

    private:
        Trace* trace_;
        IntervalID id_;
    };
};

QString categoryName(Trace::Category category);

// The signpost names.
namespace signposts {
inline constexpr const char* sourceCatalogue = "Source catalogue";
inline constexpr const char* selectionChanged = "Selection changed";
inline constexpr const char* singleScreenshot = "Single screenshot";
inline constexpr const char* previewPresented = "Preview presented";
inline constexpr const char* enterAccepted = "Enter accepted";
inline constexpr const char* prepareClipboard = "Prepare clipboard";
inline constexpr const char* clipboardReady = "Clipboard ready";
inline constexpr const char* saveFile = "Save file";
inline constexpr const char* filePublished = "File published";
inline constexpr const char* shortcutToReadySearch = "Shortcut to ready search";
// The editor has the lines of text its picture holds, for a click to pick.
inline constexpr const char* textLinesFound = "Text lines found";
} // namespace signposts

// Does nothing; the default until an owner installs a real trace.
class NullTrace final : public Trace {
public:
    IntervalID begin(Category, const char*) override { return 0; }
    void end(IntervalID) override {}
    void event(Category, const char*) override {}
};

} // namespace platform
