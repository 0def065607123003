/*
 * Decodes a JPEG held in memory into a 32-bit QImage through libjpeg, which is loaded at run time.
 * One Decode holds the state of a call: libjpeg pulls input from it through fillInput and
 * skipInput, reports to it through escape and noteMessage, and finds it by client_data. The header
 * is read first, and pixels are decoded only once accept has agreed to the size. An error or a
 * requested stop leaves libjpeg by longjmp and lands in readJpeg, which returns what is known by
 * then.
 */
#include "platform/JpegDecoder.h"

#include "platform/codecs/LoadedLibrary.h"

#include <QColorSpace>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {

namespace {

// libjpeg is opened on the first JPEG picture, as Qt's own JPEG plugin would open it: most starts of
// the program never read one.
#define QUILLBOX_JPEG_FUNCTIONS(F)                                                                                     \
    F(jpeg_std_error)                                                                                                  \
    F(jpeg_CreateDecompress)                                                                                           \
    F(jpeg_destroy_decompress)                                                                                         \
    F(jpeg_save_markers)                                                                                               \
    F(jpeg_read_header)                                                                                                \
    F(jpeg_read_icc_profile)                                                                                           \
    F(jpeg_start_decompress)                                                                                           \
    F(jpeg_read_scanlines)                                                                                             \
    F(jpeg_finish_decompress)                                                                                          \
    F(jpeg_resync_to_restart)

struct Jpeg {
    QUILLBOX_JPEG_FUNCTIONS(QUILLBOX_LIBRARY_POINTER)
};

bool resolveJpeg(void* library, Jpeg& table)
{
    bool complete = true;
    QUILLBOX_JPEG_FUNCTIONS(QUILLBOX_LIBRARY_RESOLVE)
    return complete;
}

// The static is initialised once, even with several threads calling, and a failed load is kept
// too: later calls get null without another try.
const Jpeg* jpeg()
{
    static const std::optional<Jpeg> loaded = codecs::loadLibrary<Jpeg>("libjpeg.so.62", "JPEG", resolveJpeg);
    return loaded ? &*loaded : nullptr;
}

// Input is handed over in pieces of this size, so that a stop is noticed between them.
constexpr size_t inputPiece = 16 * 1024;

// Everything the decode owns lives here, outside the frames that libjpeg's error exit jumps over.
struct Decode {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf escape{};
    const Jpeg* lib = nullptr;
    const QByteArray* bytes = nullptr;
    // The first byte not yet handed to libjpeg, which may still have unread bytes of the piece
    // before it.
    size_t offset = 0;
    const std::function<bool()>* stop = nullptr;
    bool created = false;
    // A scan needed data that was not there: the file was cut, or damaged where its data is.
    bool dataRanOut = false;
    JpegPicture result;
    QByteArray icc;
    QImage image;
    std::vector<JSAMPLE> cmykRow;
    const JOCTET end[2] = {0xFF, JPEG_EOI};

    // Runs on every return from readJpeg, also after a longjmp, as that frame is still live. info
    // points at errors, source and progress in this same object, so a Decode must stay where it
    // was built.
    ~Decode()
    {
        if (created)
            lib->jpeg_destroy_decompress(&info);
    }
};

Decode& decodeOf(j_common_ptr info)
{
    return *static_cast<Decode*>(info->client_data);
}

// libjpeg requires that its error exit never returns. The jump runs no destructors in the frames
// it leaves, so the callbacks must hold nothing that needs one when they get here.
[[noreturn]] void escape(j_common_ptr info)
{
    std::longjmp(decodeOf(info).escape, 1);
}

// Called as libjpeg's progress monitor and before each piece of input. The answer is stored first,
// so that the call to stop has ended before the jump.
void stopWhenAsked(j_common_ptr info)
{
    const Decode& d = decodeOf(info);
    const bool stop = d.stop && *d.stop && (*d.stop)();
    if (stop)
        escape(info);
}

void noMessage(j_common_ptr) {}

// Negative levels are warnings. Only the one for data that ended early is noted; a picture with
// other warnings is still returned.
void noteMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        decodeOf(info).dataRanOut = true;
}

// Nothing to prepare: source starts zeroed, with no bytes in its buffer, so libjpeg's first read
// calls fillInput.
void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// A 40,000-byte file arrives as pieces of 16,384, 16,384 and 7,232 bytes, then as the two-byte end
// marker however often more is asked for. TRUE tells libjpeg that there is data, so it never
// suspends.
boolean fillInput(j_decompress_ptr info)
{
    stopWhenAsked(reinterpret_cast<j_common_ptr>(info));
    Decode& d = decodeOf(reinterpret_cast<j_common_ptr>(info));
    const size_t size = size_t(d.bytes->size());
    if (d.offset < size) {
        const size_t piece = std::min(inputPiece, size - d.offset);
        d.source.next_input_byte = reinterpret_cast<const JOCTET*>(d.bytes->constData()) + d.offset;
        d.source.bytes_in_buffer = piece;
        d.offset += piece;
    } else {
        // Past the end: an end marker, as libjpeg asks of a source. A scan that still needed data
        // then warns, and the picture is refused for it.
        d.source.next_input_byte = d.end;
        d.source.bytes_in_buffer = sizeof d.end;
    }
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    Decode& d = decodeOf(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0)
        return;
    if (size_t(count) <= d.source.bytes_in_buffer) {
        d.source.next_input_byte += count;
        d.source.bytes_in_buffer -= size_t(count);
        return;
    }
    // With 4,000 bytes left in the buffer, a skip of 20,000 empties it and moves offset on by
    // 16,000. The cap at the file's size makes a skip past the end lead to the end marker.
    const size_t beyond = size_t(count) - d.source.bytes_in_buffer;
    d.source.bytes_in_buffer = 0;
    d.offset = std::min(size_t(d.bytes->size()), d.offset + beyond);
}

// Adobe's writers store CMYK inverted (and say so in their APP14 segment); others store it plain.
void cmykToRgb(const JSAMPLE* in, QRgb* out, JDIMENSION width, bool inverted)
{
    // Works on inverted values, where 255 is no ink: c = 255 and k = 128 give red 255 * 128 / 255
    // = 128. Plain input of c = 0 and k = 127 is turned into the same numbers first.
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted)
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

} // namespace

// Gives nullopt when the library or a readable header is lacking, and the size with a null image
// when accept refuses, stop asks or decoding fails later.
std::optional<JpegPicture> readJpeg(const QByteArray& bytes, const std::function<bool(QSize)>& accept,
                                    const std::function<bool()>& stop)
{
    const Jpeg* lib = jpeg();
    if (!lib)
        return std::nullopt;
    Decode d;
    d.lib = lib;
    d.bytes = &bytes;
    d.stop = &stop;
    // What changes after setjmp lives in d, whose address libjpeg holds: never only in a register.
    JpegPicture& result = d.result;

    // Fills in every default handler, so the three replacements must follow it.
    d.info.err = lib->jpeg_std_error(&d.errors);
    d.errors.error_exit = escape;
    d.errors.emit_message = noteMessage;
    d.errors.output_message = noMessage;
    if (setjmp(d.escape)) {
        if (result.storedSize.isEmpty())
            return std::nullopt;
        result.image = QImage();
        // result is a reference, so returning it without the move would copy the picture.
        return std::move(result);
    }
    lib->jpeg_CreateDecompress(&d.info, JPEG_LIB_VERSION, sizeof d.info);
    d.created = true;
    d.info.client_data = &d;
    d.source.init_source = initSource;
    d.source.fill_input_buffer = fillInput;
    d.source.skip_input_data = skipInput;
    d.source.resync_to_restart = lib->jpeg_resync_to_restart;
    d.source.term_source = termSource;
    d.info.src = &d.source;
    d.progress.progress_monitor = stopWhenAsked;
    d.info.progress = &d.progress;
    // ICC profiles travel in APP2 segments, which libjpeg drops unless told to keep them before
    // the header is read.
    lib->jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);

    if (lib->jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return std::nullopt;
    result.storedSize = QSize(int(std::min<JDIMENSION>(d.info.image_width, JPEG_MAX_DIMENSION)),
                              int(std::min<JDIMENSION>(d.info.image_height, JPEG_MAX_DIMENSION)));
    if (result.storedSize.isEmpty() || !accept(result.storedSize))
        return std::move(result);
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    // libjpeg allocates the profile with malloc and leaves freeing it to the caller.
    if (lib->jpeg_read_icc_profile(&d.info, &profile, &profileSize) && profile) {
        d.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileSize));
        std::free(profile);
    }

    // libjpeg turns YCCK into CMYK but neither into RGB, so both are fetched as CMYK and converted
    // here row by row.
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Either byte order yields the 0xAARRGGBB words of Format_RGB32, so rows can be decoded
    // straight into the image.
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    lib->jpeg_start_decompress(&d.info);
    // The image is allocated from the output size, so that must be the size accept agreed to.
    if (d.info.output_width != JDIMENSION(result.storedSize.width())
        || d.info.output_height != JDIMENSION(result.storedSize.height()))
        return std::move(result);
    d.image = QImage(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGB32);
    if (d.image.isNull())
        return std::move(result);
    if (cmyk)
        d.cmykRow.resize(size_t(d.info.output_width) * 4);
    while (d.info.output_scanline < d.info.output_height) {
        const int line = int(d.info.output_scanline);
        JSAMPROW row = cmyk ? d.cmykRow.data() : d.image.scanLine(line);
        if (lib->jpeg_read_scanlines(&d.info, &row, 1) != 1)
            return std::move(result);
        if (cmyk)
            cmykToRgb(d.cmykRow.data(), reinterpret_cast<QRgb*>(d.image.scanLine(line)), d.info.output_width,
                      d.info.saw_Adobe_marker);
    }
    lib->jpeg_finish_decompress(&d.info);
    // Tested only now, since the warning can come as late as the last row.
    if (d.dataRanOut)
        return std::move(result);
    result.image = std::move(d.image);
    if (!d.icc.isEmpty())
        result.image.setColorSpace(QColorSpace::fromIccProfile(d.icc));
    return std::move(result);
}

} // namespace platform
