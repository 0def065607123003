#include "area/AreaSelector.h"

#include "area/AreaCanvas.h"
#include "capture/CaptureEngine.h"
#include "look/KeyFace.h"
#include "platform/FreeBlocks.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardGrab.h"
#include "platform/KeyboardLayout.h"
#include "platform/SpareMemory.h"
#include "platform/StoredKeys.h"

#include <QApplication>
#include <QColorSpace>
#include <QCursor>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace area {

namespace keys = platform::keys;

namespace {

// The panels of the last selection stay hidden until the program rests: a new panel's first picture
// fills a fresh backing store of the screen's size page by page, which costs more than the drawing itself.
std::vector<QPointer<AreaPanel>>& keptPanels()
{
    static std::vector<QPointer<AreaPanel>> kept;
    return kept;
}

void dropKeptPanels()
{
    for (const QPointer<AreaPanel>& panel : std::exchange(keptPanels(), {}))
        delete panel.data();
}

std::shared_ptr<platform::SpareMemory::Keeper>& panelsKeeper()
{
    static std::shared_ptr<platform::SpareMemory::Keeper> keeper;
    return keeper;
}

AreaPanel* takePanel(const QRect& frame)
{
    auto& kept = keptPanels();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (*it && (*it)->geometry() == frame) {
            AreaPanel* panel = *it;
            kept.erase(it);
            // The last selection's canvas, when it has not gone yet.
            qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
            return panel;
        }
    }
    return new AreaPanel(frame);
}

// Hidden panels, whose canvases go later.
void keepPanels(const std::vector<AreaPanel*>& panels, platform::SpareMemory& spare)
{
    dropKeptPanels();
    for (AreaPanel* panel : panels) {
        panel->onKey = nullptr;
        keptPanels().emplace_back(panel);
    }
    panelsKeeper() = spare.keeper(dropKeptPanels);
    panelsKeeper()->used();
}

void keepCropsWith(platform::SpareMemory& spare);

} // namespace

AreaPanel::AreaPanel(const QRect& frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                           | Qt::NoDropShadowWindowHint)
{
    setWindowTitle(QStringLiteral("Capture Area"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setGeometry(frame);
}

void AreaPanel::keyPressEvent(QKeyEvent* event)
{
    if (onKey)
        onKey(event);
}

void AreaPanel::keyReleaseEvent(QKeyEvent* event)
{
    if (onKey)
        onKey(event);
}

bool AreaPanel::event(QEvent* event)
{
    // Keys are ours alone while selecting: no shortcut of any other window fires.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

AreaSelector::AreaSelector(std::vector<capture::FrozenDisplay> frozen, std::vector<AreaScreen> screens,
                           Services services, Finish finish, QObject* parent)
    : QObject(parent), services_(std::move(services)), finish_(std::move(finish)), frozen_(std::move(frozen))
{
    services_.defaults.registerDefault(platform::stored::areaLoupe);
    keepCropsWith(services_.spareMemory);
    connect(&services_.grab, &platform::KeyboardGrab::lost, this, &AreaSelector::panelResigned);
    for (const capture::FrozenDisplay& display : frozen_) {
        // The first screen showing the display wins; a display whose screen is gone gets no panel.
        const auto screen = std::find_if(screens.begin(), screens.end(),
                                         [&](const AreaScreen& s) { return s.displayID == display.id; });
        if (screen == screens.end())
            continue;
        const bool loupeOn = services_.defaults.value(platform::stored::areaLoupe);
        const double dock = screen->frame.bottom() - screen->available.bottom();
        auto* panel = takePanel(screen->frame);
        auto* canvas = new AreaCanvas(display, screen->frame.size(), loupeOn, std::max(0.0, dock), panel);
        QPointer<AreaSelector> self(this);
        QPointer<AreaCanvas> weakCanvas(canvas);
        panel->onKey = [self, this](QKeyEvent* event) {
            if (!self)
                return;
            if (const auto key = keyOf(event))
                handleKey(*key);
        };
        canvas->onBegin = [self, this, weakCanvas] {
            if (self)
                setActiveCanvas(weakCanvas);
        };
        canvas->onFinish = [self, this, weakCanvas](const AreaDrag& drag, bool markUp) {
            if (self)
                complete(drag, markUp, weakCanvas);
        };
        canvas->onCancel = [self, this] {
            if (self)
                conclude({});
        };
        panels_.push_back(panel);
        canvases_.push_back(canvas);
    }
}

AreaSelector::~AreaSelector()
{
    // Also when the owner drops a running selection: the grab never outlives it.
    if (!done_) {
        done_ = true;
        services_.grab.release();
    }
    if (watchingKeyUps_)
        qApp->removeEventFilter(this);
    for (AreaPanel* panel : panels_)
        delete panel;
}

void AreaSelector::begin()
{
    if (panels_.empty()) {
        conclude({});
        return;
    }
    qApp->installEventFilter(this);
    watchingKeyUps_ = true;
    const QPoint mouse = services_.pointerLocation ? services_.pointerLocation() : QCursor::pos();
    for (AreaPanel* panel : panels_) {
        panel->show();
        panel->raise();
    }
    size_t key = 0;
    for (size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i]->geometry().contains(mouse)) {
            key = i;
            break;
        }
    // Without the keyboard, Escape could not end a selection that covers every screen.
    if (!services_.grab.grab(panels_[key]->winId())) {
        conclude({});
        return;
    }
    if (panels_[key]->geometry().contains(mouse))
        canvases_[key]->movePointer(QPointF(mouse - panels_[key]->geometry().topLeft()));
}

bool AreaSelector::eventFilter(QObject* watched, QEvent* event)
{
    // Space's release, wherever it is delivered, ends carrying.
    if (event->type() == QEvent::KeyRelease && active_ && active_->carrying && !qobject_cast<AreaPanel*>(watched)) {
        if (const auto key = keyOf(static_cast<QKeyEvent*>(event)))
            handleKey(*key);
    }
    return QObject::eventFilter(watched, event);
}

std::optional<AreaKey> AreaSelector::keyOf(const QKeyEvent* event) const
{
    const auto code = services_.layout.keyCodeForScanCode(event->nativeScanCode());
    if (!code)
        return std::nullopt;
    // A release that shares its time with the key's last repeated press is still a release.
    const bool down = event->type() != QEvent::KeyRelease;
    return AreaKey{event->type() == QEvent::KeyPress, *code, event->modifiers(),
                   down ? services_.layout.isRepeat(event->nativeScanCode(), event->timestamp(), event->isAutoRepeat())
                        : event->isAutoRepeat()};
}

bool AreaSelector::isZ(const AreaKey& key) const
{
    if (look::isNonASCIIInputSource(&services_.layout))
        return key.code == keys::z;
    const auto text = services_.layout.keyText(key.code, 0);
    return text && text->toLower() == QStringLiteral("z");
}

void AreaSelector::handleKey(const AreaKey& key)
{
    if (done_)
        return;
    if (key.code == keys::escape) {
        if (key.down)
            conclude({});
        return;
    }
    if (!key.down) {
        // X11 repeats a held key as release and press pairs: only the real release counts.
        if (key.code == keys::space && !key.autoRepeat && active_)
            active_->carrying = false;
        return;
    }
    if (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    switch (key.code) {
    case keys::space:
        if (active_)
            active_->carrying = true;
        return;
    case keys::left:
    case keys::right:
    case keys::down:
    case keys::up:
        if (active_)
            active_->nudge(key.code == keys::left    ? -1
                           : key.code == keys::right ? 1
                                                     : 0,
                           key.code == keys::up     ? -1
                           : key.code == keys::down ? 1
                                                    : 0);
        return;
    default: break;
    }
    if (key.autoRepeat || !isZ(key))
        return;
    const bool on = !services_.defaults.value(platform::stored::areaLoupe);
    services_.defaults.setValue(platform::stored::areaLoupe, on);
    for (AreaCanvas* canvas : canvases_)
        if (canvas->loupeOn != on) {
            canvas->loupeOn = on;
            canvas->refresh();
        }
}

void AreaSelector::panelResigned()
{
    // After the event at hand: the keyboard may only be moving between our own panels.
    QTimer::singleShot(0, this, [this] {
        if (!done_ && !services_.grab.isHeld())
            conclude({});
    });
}

void AreaSelector::setActiveCanvas(AreaCanvas* canvas)
{
    active_ = canvas;
    for (AreaCanvas* other : canvases_)
        if (other != canvas && !other->drag())
            other->clearPointer();
}

void AreaSelector::complete(const AreaDrag& drag, bool markUp, AreaCanvas* canvas)
{
    if (!canvas) {
        conclude({});
        return;
    }
    const double width = canvas->width() <= 1 ? 1 : canvas->width();
    const double ppp = canvas->frozen().image.width() / width;
    const QRectF r = drag.rect();
    if (4 * ppp <= std::min(r.width(), r.height())) {
        if (auto image = cropFrozenImage(canvas->frozen().image, r)) {
            capture::CapturedFrame frame;
            frame.image = std::move(*image);
            frame.scale = canvas->frozen().scale;
            frame.source = services_.engine.catalogue().makeAreaSource(canvas->frozen().id,
                                                                       QRectF(r.topLeft() / ppp, r.size() / ppp));
            conclude({std::move(frame), markUp});
            return;
        }
    }
    conclude({});
}

void AreaSelector::conclude(Outcome outcome)
{
    if (done_)
        return;
    done_ = true;
    if (watchingKeyUps_) {
        qApp->removeEventFilter(this);
        watchingKeyUps_ = false;
    }
    services_.grab.release();
    // Later: this may run inside one of the canvases' own event handlers.
    for (AreaPanel* panel : panels_) {
        panel->hide();
        for (QWidget* canvas : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            canvas->deleteLater();
    }
    keepPanels(panels_, services_.spareMemory);
    panels_.clear();
    canvases_.clear();
    active_ = nullptr;
    // The owner may drop the selector from inside its closure: nothing here is touched after it.
    if (Finish finish = std::move(finish_))
        finish(std::move(outcome));
}

namespace {

// Below this share of the frame a crop is copied, so that the capture does not keep the whole frame.
constexpr qint64 sharedCropDivisor = 4;

// Memory for the copied crops, kept from one to the next: a fresh block of a crop's size is touched
// page by page as the copy fills it, which costs several times the copy. A crop holds its block until
// its last copy goes: while the last capture holds one, the next crop takes the other, so one is kept free.
class CropMemory {
public:
    static CropMemory& shared()
    {
        // Never destroyed: a crop may outlive every static, and give its block back then.
        static auto* memory = new CropMemory;
        return *memory;
    }

    // Spare blocks go when `spare` says the program rests.
    void keepWith(platform::SpareMemory& spare)
    {
        auto keeper = spare.keeper([this] { dropSpare(); });
        std::lock_guard lock(mutex_);
        keeper_ = std::move(keeper);
    }

    // An opaque image of `size` over a kept block, or a null image when there is no memory.
    QImage image(QSize size)
    {
        const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
        const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
        Block block = take(bytes);
        if (!block.data)
            return {};
        auto* held = new Held{this, std::move(block)};
        return QImage(
            held->block.data.get(), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
            [](void* info) {
                auto* h = static_cast<Held*>(info);
                h->memory->giveBack(std::move(h->block));
                delete h;
            },
            held);
    }

private:
    struct Block {
        std::unique_ptr<uchar[]> data;
        size_t size = 0;
    };
    struct Held {
        CropMemory* memory;
        Block block;
    };
    static constexpr size_t keptBlocks = 1;

    // The smallest free block that holds `bytes`, or a new one.
    Block take(size_t bytes)
    {
        {
            std::lock_guard lock(mutex_);
            if (keeper_)
                keeper_->used();
            if (auto block = platform::takeSmallestFitting(free_, bytes))
                return std::move(*block);
        }
        Block block{std::unique_ptr<uchar[]>(new (std::nothrow) uchar[bytes]), bytes};
        if (!block.data)
            block.size = 0;
        return block;
    }

    // From whichever thread dropped the crop's last copy; the smallest goes when too many are free.
    void giveBack(Block block)
    {
        std::lock_guard lock(mutex_);
        if (keeper_)
            keeper_->used();
        free_.push_back(std::move(block));
        if (free_.size() > keptBlocks)
            free_.erase(std::min_element(free_.begin(), free_.end(),
                                         [](const Block& a, const Block& b) { return a.size < b.size; }));
    }

    void dropSpare()
    {
        std::vector<Block> dropped;
        std::lock_guard lock(mutex_);
        free_.swap(dropped);
    }

    std::mutex mutex_;
    std::shared_ptr<platform::SpareMemory::Keeper> keeper_;
    std::vector<Block> free_;
};

void keepCropsWith(platform::SpareMemory& spare)
{
    CropMemory::shared().keepWith(spare);
}

// The pixels of `r` copied into kept memory.
std::optional<QImage> copiedPart(const QImage& image, const QRect& r)
{
    QImage part = CropMemory::shared().image(r.size());
    if (part.isNull())
        return std::nullopt;
    const size_t rowBytes = size_t(r.width()) * 4;
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(part.scanLine(y), image.constScanLine(r.y() + y) + size_t(r.x()) * 4, rowBytes);
    part.setColorSpace(image.colorSpace());
    return part;
}

// The part `r` of `image` over the image's own pixels, read-only: writing to it copies it first. The
// frame stays while the part does.
QImage sharedPart(const QImage& image, const QRect& r)
{
    auto* whole = new QImage(image);
    const uchar* at = whole->constBits() + qsizetype(r.y()) * whole->bytesPerLine() + qsizetype(r.x()) * 4;
    QImage part(
        at, r.width(), r.height(), whole->bytesPerLine(), whole->format(),
        [](void* info) { delete static_cast<QImage*>(info); }, whole);
    part.setColorSpace(whole->colorSpace());
    return part;
}

} // namespace

std::optional<QImage> cropFrozenImage(const QImage& image, const QRectF& rect)
{
    const QRect whole(QPoint(int(std::floor(rect.left())), int(std::floor(rect.top()))),
                      QPoint(int(std::ceil(rect.right())) - 1, int(std::ceil(rect.bottom())) - 1));
    const QRect r = whole & image.rect();
    if (r.isEmpty())
        return std::nullopt;
    // A frozen frame is opaque sRGB already: its pixels serve as they are.
    if (image.format() == QImage::Format_RGB32 && image.colorSpace() == QColorSpace::SRgb) {
        if (r == image.rect())
            return image;
        if (qint64(r.width()) * r.height() * sharedCropDivisor >= qint64(image.width()) * image.height())
            return sharedPart(image, r);
        return copiedPart(image, r);
    }
    QImage sub = image.copy(r);
    if (sub.isNull())
        return std::nullopt;
    if (sub.colorSpace().isValid() && sub.colorSpace() != QColorSpace::SRgb)
        sub.convertToColorSpace(QColorSpace::SRgb);
    sub = sub.convertToFormat(QImage::Format_RGB32);
    sub.setColorSpace(QColorSpace::SRgb);
    if (sub.isNull())
        return std::nullopt;
    return sub;
}

} // namespace area
