/*
 * Finds text lines with Tesseract's layout analysis, without recognising any characters. engine()
 * loads the library once and hands out its table of C functions, or null if that failed.
 * findLines() shrinks a HiDPI picture, passes it through textInk() and gives it to a short-lived
 * Analysis, which walks the words and cuts each line at its layout gaps. The boxes are then scaled
 * back to the picture's own pixels. Searches share only the function table; each has its own
 * engine handle.
 */
#include "platform/ocr/TesseractTextLineFinder.h"

#include "platform/Log.h"
#include "platform/ocr/LineWords.h"
#include "platform/ocr/TextInk.h"

#include <tesseract/capi.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace platform::ocr {

namespace {

constexpr const char* libraryName = "libtesseract.so.5";

// The C interface, looked up in the library once it is loaded.
struct Engine {
    // decltype takes each signature from the header, so the compiler checks the calls although
    // nothing is linked against the library.
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInitForAnalysePage) initForAnalysePage = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIAnalyseLayout) analyseLayout = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessPageIteratorDelete) iteratorDelete = nullptr;
    decltype(&TessPageIteratorNext) next = nullptr;
    decltype(&TessPageIteratorIsAtBeginningOf) isAtBeginningOf = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessPageIteratorBlockType) blockType = nullptr;
    // Optional and so left out of isComplete(): a library built without OpenMP has no such
    // function.
    void (*ompSetNumThreads)(int) = nullptr;

    bool isComplete() const
    {
        return create && destroy && initForAnalysePage && setPageSegMode && setImage && setSourceResolution
               && analyseLayout && end && iteratorDelete && next && isAtBeginningOf && boundingBox && blockType;
    }
};

template <class F>
void lookUp(void* library, F& f, const char* name)
{
    // A missing symbol gives null, which isComplete() finds afterwards.
    f = reinterpret_cast<F>(dlsym(library, name));
}

// Gives the loaded functions, or null when the library or a required function is missing. The
// first call does the loading while concurrent callers wait for it; a failure is remembered too,
// so it is logged once and not tried again.
const Engine* engine()
{
    static Engine loaded;
    static bool usable = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept loaded for the program's life: engines may still run on other threads at exit.
        void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcLaunch) << "text lines: cannot load" << libraryName << dlerror();
            return;
        }
        lookUp(library, loaded.create, "TessBaseAPICreate");
        lookUp(library, loaded.destroy, "TessBaseAPIDelete");
        lookUp(library, loaded.initForAnalysePage, "TessBaseAPIInitForAnalysePage");
        lookUp(library, loaded.setPageSegMode, "TessBaseAPISetPageSegMode");
        lookUp(library, loaded.setImage, "TessBaseAPISetImage");
        lookUp(library, loaded.setSourceResolution, "TessBaseAPISetSourceResolution");
        lookUp(library, loaded.analyseLayout, "TessBaseAPIAnalyseLayout");
        lookUp(library, loaded.end, "TessBaseAPIEnd");
        lookUp(library, loaded.iteratorDelete, "TessPageIteratorDelete");
        lookUp(library, loaded.next, "TessPageIteratorNext");
        lookUp(library, loaded.isAtBeginningOf, "TessPageIteratorIsAtBeginningOf");
        lookUp(library, loaded.boundingBox, "TessPageIteratorBoundingBox");
        lookUp(library, loaded.blockType, "TessPageIteratorBlockType");
        // dlsym on a handle also searches the library's dependencies, which is how a function of
        // the OpenMP runtime can be found here.
        lookUp(library, loaded.ompSetNumThreads, "omp_set_num_threads");
        usable = loaded.isComplete();
        if (!usable)
            qCWarning(lcLaunch) << "text lines:" << libraryName << "lacks the layout analysis calls";
    });
    return usable ? &loaded : nullptr;
}

// Tables and inline equations count as text; images, rules, noise and the other block types do
// not.
bool isText(TessPolyBlockType type)
{
    switch (type) {
    case tesseract::PT_FLOWING_TEXT:
    case tesseract::PT_HEADING_TEXT:
    case tesseract::PT_PULLOUT_TEXT:
    case tesseract::PT_TABLE:
    case tesseract::PT_VERTICAL_TEXT:
    case tesseract::PT_CAPTION_TEXT:
    case tesseract::PT_INLINE_EQUATION: return true;
    default: return false;
    }
}

// One engine per search, ended on every path.
class Analysis {
public:
    explicit Analysis(const Engine& e) : e_(e), api_(e.create())
    {
        // OpenMP keeps this setting per calling thread, so it is made for each search and not once
        // at load.
        if (e_.ompSetNumThreads)
            e_.ompSetNumThreads(1);
        // Initialises for layout analysis only, which needs no language data.
        e_.initForAnalysePage(api_);
        e_.setPageSegMode(api_, tesseract::PSM_AUTO);
    }
    ~Analysis()
    {
        e_.end(api_);
        e_.destroy(api_);
    }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // The lines of the text blocks in the analysis's order, each cut at its layout gaps.
    QList<QRect> lines(const QImage& grey)
    {
        QList<QRect> found;
        // One byte per pixel. QImage pads its rows to four bytes, so a row 10 pixels wide takes 12
        // bytes and the stride has to be passed along.
        e_.setImage(api_, grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        // Screen pictures carry no resolution; this keeps the engine from guessing one.
        e_.setSourceResolution(api_, 96);
        // Null when the analysis yields no layout, as on an empty page.
        TessPageIterator* it = e_.analyseLayout(api_);
        if (!it)
            return found;
        QList<QRect> words;
        int lineHeight = 0;
        bool inText = false;
        // Ends the line collected so far. It uses the lineHeight of that line, so it must run
        // before the height of the next one is stored.
        const auto flush = [&] {
            found += splitAtLayoutGaps(words, lineHeight);
            words.clear();
        };
        // The walk goes word by word, and block and line starts are noticed on their first word. A
        // continue jumps to the loop's condition and so still moves on to the next word.
        do {
            // The type is asked once per block and holds for all words up to the next block.
            if (e_.isAtBeginningOf(it, tesseract::RIL_BLOCK))
                inText = isText(e_.blockType(it));
            if (!inText)
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (e_.isAtBeginningOf(it, tesseract::RIL_TEXTLINE)) {
                flush();
                // Without a line box the height is 0, and then only words that touch or overlap
                // are joined.
                lineHeight = e_.boundingBox(it, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ? bottom - top
                                                                                                       : 0;
            }
            // The engine's right and bottom lie just outside the box while QRect's corners are
            // inclusive: left 10 and right 30 become right() 29, a width of 20. Empty boxes are
            // dropped.
            if (e_.boundingBox(it, tesseract::RIL_WORD, &left, &top, &right, &bottom) && right > left && bottom > top)
                words.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        } while (e_.next(it, tesseract::RIL_WORD));
        // No further line start follows the last line, so it is handed over here.
        flush();
        e_.iteratorDelete(it);
        return found;
    }

private:
    const Engine& e_;
    TessBaseAPI* api_;
};

} // namespace

// RTLD_NOLOAD only asks whether OpenMP is present, but a hit still takes a reference, which
// dlclose gives back.
TesseractTextLineFinder::TesseractTextLineFinder()
{
    // Too late once OpenMP is in the process; then each search still asks for one thread itself.
    if (void* openmp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD))
        dlclose(openmp);
    else
        setenv("OMP_THREAD_LIMIT", "1", 1);
}

QList<QRect> TesseractTextLineFinder::findLines(const QImage& picture, double scale) const
{
    const Engine* e = engine();
    // The scale is rounded to a whole factor from 1 to 4: 1.5 gives 2, 0.3 gives 1 and 6 gives 4.
    // NaN and infinity are caught before lround, which has no defined result for them.
    const int factor = std::isfinite(scale) ? std::clamp(int(std::lround(scale)), 1, 4) : 1;
    // Each side must keep at least 2 pixels after shrinking: at factor 4 a width of 7 is refused
    // and 8 passes. A null picture has width 0 and ends here as well.
    if (!e || picture.width() < 2 * factor || picture.height() < 2 * factor)
        return {};
    // Looked at about one pixel per point: four times faster on a HiDPI picture, and at the text
    // sizes the engine's rules are made for.
    const QImage looked = factor == 1 ? picture
                                      : picture.scaled(picture.width() / factor, picture.height() / factor,
                                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The Analysis is a temporary, so its engine is already gone when the boxes are scaled back.
    QList<QRect> lines = Analysis(*e).lines(textInk(looked));
    // At factor 2, a box at x 10 with width 5 becomes x 20 with width 10. The intersection cuts
    // off what would reach past the picture's edge.
    if (factor > 1)
        for (QRect& line : lines)
            line = QRect(line.x() * factor, line.y() * factor, line.width() * factor, line.height() * factor)
                   & picture.rect();
    return lines;
}

} // namespace platform::ocr
