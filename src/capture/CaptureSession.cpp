#include "capture/CaptureSession.h"

#include "capture/CaptureProviding.h"
#include "capture/ScreenRecordingPermission.h"

#include "platform/FileSystem.h"
#include <QPointer>

#include <algorithm>

namespace capture {

using platform::Trace;

CaptureSession::CaptureSession(CaptureProviding& engine, ScreenRecordingPermission& permission,
                               platform::Clock::Duration delay, SaveFile save, WriteClipboard writeClipboard,
                               platform::Clock& clock, platform::Trace& trace, QObject* parent)
    : QObject(parent),
      permission_(permission),
      engine_(engine),
      delay_(delay),
      writeClipboard_(std::move(writeClipboard)),
      save_(std::move(save)),
      clock_(clock),
      trace_(trace)
{
}

CaptureSession::CaptureSession(CaptureProviding& engine, ScreenRecordingPermission& permission,
                               platform::Clock::Duration delay, platform::FileSystem& files,
                               platform::Clipboard& clipboard, platform::Clock& clock, platform::Trace& trace,
                               QObject* parent)
    : CaptureSession(engine, permission, delay, fileSaver(files), clipboardWriter(clipboard), clock, trace, parent)
{
}

// Work still under way keeps running and finds the session gone; nothing is cancelled here.
CaptureSession::~CaptureSession() = default;

CaptureSession::WriteClipboard CaptureSession::clipboardWriter(platform::Clipboard& clipboard)
{
    return [&clipboard](const EncodedCapture& encoded) { return EncodedCapture::copyToPasteboard(encoded, clipboard); };
}

CaptureSession::SaveFile CaptureSession::fileSaver(platform::FileSystem& files)
{
    return [&files](const EncodedCapture& encoded, const CaptureFolder& folder, QObject* context,
                    std::function<void(SaveResult)> done) {
        SavedCaptureFile::save(context, encoded, folder, files, std::move(done));
    };
}

CaptureSession::LoadImage CaptureSession::standardImageLoader()
{
    return [](const QUrl& url, QObject* context, std::function<void(LoadResult)> done) {
        platform::runOffMain(
            context,
            [path = url.toLocalFile()](const platform::CancelToken&) -> LoadResult {
                // The file is the user's choice, so a link is followed; a pipe or a device is not
                // read, nor a file larger than any picture the reader opens.
                auto bytes = platform::readRegularFile(path, ImageFile::maxFileBytes, platform::Links::follow);
                if (!bytes) {
                    using Kind = platform::FileReadError::Kind;
                    const Kind kind = bytes.error().kind;
                    if (kind == Kind::notRegular || kind == Kind::tooLarge)
                        return platform::unexpected(PictureLoadError{ImageFile::Failure::unreadable(), {}});
                    return platform::unexpected(PictureLoadError{std::nullopt, bytes.error().description()});
                }
                auto picture = ImageFile::open(*bytes);
                if (!picture)
                    return platform::unexpected(PictureLoadError{picture.error(), {}});
                return std::move(picture).value();
            },
            std::move(done));
    };
}

CaptureSession::SharedInterval CaptureSession::beginInterval(const char* name)
{
    return std::make_shared<Trace::Interval>(trace_, Trace::Category::Capture, name);
}

void CaptureSession::emitEvent(const char* name)
{
    trace_.event(Trace::Category::Capture, name);
}

void CaptureSession::missingAccess()
{
    if (isOpen_)
        showScreenAccessNeeded();
    else
        close();
}

void CaptureSession::open(const std::function<void()>& present, ArmPaste preparePickerCopy)
{
    if (isOpen_ || repeating_ || busy())
        return;
    sessionVersion_ = QUuid::createUuid();
    isOpen_ = true;
    preparePickerCopy_ = std::move(preparePickerCopy);
    query_.clear();
    sources_.clear();
    selected_.reset();
    preview_ = Preview{};
    loading_ = true;
    needsScreenAccess_ = false;
    catalogueError_.reset();
    if (present)
        present();
    refreshCatalogue(CatalogueReason::opening);
}

void CaptureSession::close()
{
    if (catalogueTask_)
        catalogueTask_->cancel();
    catalogueTask_.reset();
    debounce_.reset();
    sessionVersion_ = QUuid::createUuid();
    openingImage_ = false;
    selectionVersion_ = QUuid::createUuid();
    requested_ = false;
    commit_.reset();
    markup_ = false;
    selected_.reset();
    sources_.clear();
    preview_ = Preview{};
    isOpen_ = false;
    preparePickerCopy_ = {};
    repeating_ = false;
    onDismiss();
    onChange();
}

void CaptureSession::refreshCatalogue(CatalogueReason reason)
{
    if (!isOpen_ || busy() || (loading_ && catalogueTask_))
        return;
    const QUuid session = sessionVersion_;
    if (reason != CatalogueReason::retry) {
        // Opening reads the catalogue even when the quick test says no: the read itself is the test.
        const bool access = permission_.refresh();
        const bool missing = permission_.catalogResult() == false || permission_.waitingForSystemGrant() ||
                             (reason == CatalogueReason::sourcesChanged && !access);
        if (missing) {
            showScreenAccessNeeded();
            return;
        }
    }
    needsScreenAccess_ = false;
    loading_ = true;
    catalogueError_.reset();
    onChange();

    auto interval = beginInterval(platform::signposts::sourceCatalogue);
    platform::CancelToken token;
    catalogueTask_ = platform::TaskHandle(token);
    engine_.listSources(token, [self = QPointer(this), session, token, interval](CaptureResult<std::vector<CaptureSource>> result) {
        interval->end();
        if (self)
            self->catalogueArrived(session, token, result);
    });
}

void CaptureSession::catalogueArrived(const QUuid& session, const platform::CancelToken& token,
                                      const CaptureResult<std::vector<CaptureSource>>& result)
{
    if (token.isCancelled() || !isOpen_ || sessionVersion_ != session)
        return;
    if (busy()) {
        // The read has ended and only its answer is dropped: left loading, this session would refuse
        // every later read once the capture under way failed.
        loading_ = false;
        onChange();
        return;
    }
    if (!result) {
        if (result.error().isUserDeclined()) {
            permission_.catalogueDeclined();
            showScreenAccessNeeded();
            return;
        }
        sources_.clear();
        loading_ = false;
        catalogueError_ = result.error().description();
        select(std::nullopt, true);
        return;
    }
    permission_.catalogueConfirmed();
    const std::optional<QString> keptID = selected_ ? std::optional(selected_->id) : std::nullopt;
    sources_ = engine_.orderSources(result.value(), sources_);
    loading_ = false;
    const auto shown = filteredSources();
    std::optional<CaptureSource> choice;
    if (keptID) {
        auto it = std::find_if(shown.begin(), shown.end(), [&](const CaptureSource& s) { return s.id == *keptID; });
        if (it != shown.end())
            choice = *it;
    }
    if (!choice && !query_.isEmpty() && !shown.empty())
        choice = shown.front();
    select(choice, true);
}

void CaptureSession::showScreenAccessNeeded()
{
    if (catalogueTask_)
        catalogueTask_->cancel();
    commit_.reset();
    sources_.clear();
    loading_ = false;
    needsScreenAccess_ = true;
    catalogueError_ = permission_.waitingForSystemGrant() ? waitingForGrantMessage : accessRequiredMessage;
    select(std::nullopt, true);
}

std::vector<CaptureSource> CaptureSession::filteredSources() const
{
    if (query_.isEmpty())
        return sources_;
    std::vector<CaptureSource> matches;
    for (const CaptureSource& s : sources_)
        if ((s.title + QLatin1Char(' ') + s.detail).contains(query_, Qt::CaseInsensitive))
            matches.push_back(s);
    return matches;
}

void CaptureSession::select(const std::optional<CaptureSource>& source, bool force)
{
    if (!isOpen_ || busy())
        return;
    const bool same = source ? (selected_ && selected_->id == source->id) : !selected_;
    if (!force && same) {
        onChange();
        return;
    }
    debounce_.reset();
    requested_ = false;
    selectionVersion_ = QUuid::createUuid();
    selected_ = source;
    if (source) {
        emitEvent(platform::signposts::selectionChanged);
        preview_.state = Preview::Loading{};
    } else {
        preview_.state = Preview::Empty{};
    }
    onChange();
    if (!source)
        return;
    const QUuid version = selectionVersion_;
    debounce_ = clock_.after(delay_, this, [this, version] {
        if (isOpen_ && selectionVersion_ == version) {
            requested_ = true;
            requestPreview();
        }
    });
}

void CaptureSession::setQuery(const QString& text)
{
    if (!isOpen_ || busy() || text == query_)
        return;
    query_ = text;
    std::optional<CaptureSource> choice;
    if (!text.isEmpty()) {
        const auto shown = filteredSources();
        if (!shown.empty())
            choice = shown.front();
    }
    select(choice);
}

void CaptureSession::moveSelection(int offset)
{
    const auto shown = filteredSources();
    if (!isOpen_ || busy() || shown.empty())
        return;
    auto it = selected_ ? std::find_if(shown.begin(), shown.end(), [&](const CaptureSource& s) { return s.id == selected_->id; })
                        : shown.end();
    if (it == shown.end()) {
        select(offset > 0 ? shown.front() : shown.back());
        return;
    }
    const auto last = static_cast<long>(shown.size()) - 1;
    const long target = std::clamp(static_cast<long>(it - shown.begin()) + offset, 0L, last);
    select(shown[static_cast<size_t>(target)]);
}

void CaptureSession::requestPreview()
{
    if (!requested_ || runningRequest_ || !isOpen_ || !selected_)
        return;
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    requested_ = false;
    const QUuid selection = selectionVersion_;
    const CaptureSource source = *selected_;
    runningRequest_ = QUuid::createUuid();
    auto interval = beginInterval(platform::signposts::singleScreenshot);
    engine_.captureSource(source, platform::CancelToken(), [self = QPointer(this), selection, source, interval](CaptureResult<CapturedFrame> result) {
        interval->end();
        if (self)
            self->previewArrived(selection, source, result);
    });
}

void CaptureSession::previewArrived(const QUuid& selection, const CaptureSource& source,
                                    const CaptureResult<CapturedFrame>& result)
{
    runningRequest_.reset();
    const bool current = isOpen_ && selectionVersion_ == selection && selected_ && selected_->id == source.id;
    if (!current) {
        // A request that waited for this one starts now.
        requestPreview();
        return;
    }
    if (!result && result.error().isUserDeclined()) {
        permission_.catalogueDeclined();
        showScreenAccessNeeded();
        return;
    }
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    requested_ = false;
    if (!result) {
        commit_.reset();
        preview_.state = Preview::Failed{result.error().description()};
        onChange();
        return;
    }
    if (commit_) {
        deliver(result.value());
        return;
    }
    if (openingImage_)
        return;
    preview_.state = Preview::Frame{result.value()};
    onChange();
    emitEvent(platform::signposts::previewPresented);
}

void CaptureSession::accept(bool markup)
{
    if (!isOpen_ || busy() || !selected_)
        return;
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    if (preview_.is<Preview::Failed>())
        return;
    debounce_.reset();
    emitEvent(platform::signposts::enterAccepted);
    commit_ = makeCommit(*selected_);
    markup_ = markup;
    onChange();
    if (auto* ready = std::get_if<Preview::Frame>(&preview_.state)) {
        deliver(CapturedFrame(ready->frame));
        return;
    }
    requested_ = true;
    requestPreview();
}

CaptureSession::Commit CaptureSession::makeCommit(const CaptureSource& source)
{
    ++nextNumber_;
    auto [format, folder] = options();
    return Commit{source, format, std::move(folder), nextNumber_};
}

} // namespace capture
