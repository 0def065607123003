#include "platform/HeifDecoder.h"

#include "platform/codecs/LoadedLibrary.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// libheif is opened on the first HEIC picture, not linked: its codec chain (x265, de265, dav1d, aom
// and their threads' runtime) would otherwise load at every start of a program that rarely opens one.
#define QUILLBOX_HEIF_FUNCTIONS(F)                                                                                     \
    F(heif_context_alloc)                                                                                              \
    F(heif_context_free)                                                                                               \
    F(heif_context_get_primary_image_handle)                                                                           \
    F(heif_context_read_from_memory_without_copy)                                                                      \
    F(heif_context_set_max_decoding_threads)                                                                           \
    F(heif_context_set_maximum_image_size_limit)                                                                       \
    F(heif_decode_image)                                                                                               \
    F(heif_decoding_options_alloc)                                                                                     \
    F(heif_decoding_options_free)                                                                                      \
    F(heif_image_get_height)                                                                                           \
    F(heif_image_get_plane_readonly)                                                                                   \
    F(heif_image_get_width)                                                                                            \
    F(heif_image_handle_get_color_profile_type)                                                                        \
    F(heif_image_handle_get_height)                                                                                    \
    F(heif_image_handle_get_ispe_height)                                                                               \
    F(heif_image_handle_get_ispe_width)                                                                                \
    F(heif_image_handle_get_list_of_metadata_block_IDs)                                                                \
    F(heif_image_handle_get_metadata)                                                                                  \
    F(heif_image_handle_get_metadata_size)                                                                             \
    F(heif_image_handle_get_nclx_color_profile)                                                                        \
    F(heif_image_handle_get_raw_color_profile)                                                                         \
    F(heif_image_handle_get_raw_color_profile_size)                                                                    \
    F(heif_image_handle_get_width)                                                                                     \
    F(heif_image_handle_is_premultiplied_alpha)                                                                        \
    F(heif_image_handle_release)                                                                                       \
    F(heif_image_release)                                                                                              \
    F(heif_nclx_color_profile_free)

struct Heif {
    QUILLBOX_HEIF_FUNCTIONS(QUILLBOX_LIBRARY_POINTER)
};

bool resolveHeif(void* library, Heif& table)
{
    bool complete = true;
    QUILLBOX_HEIF_FUNCTIONS(QUILLBOX_LIBRARY_RESOLVE)
    return complete;
}

const Heif* heif()
{
    static const std::optional<Heif> loaded = codecs::loadLibrary<Heif>("libheif.so.1", "HEIC", resolveHeif);
    return loaded ? &*loaded : nullptr;
}

struct ContextFree {
    void operator()(heif_context* c) const { heif()->heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif()->heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif()->heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif()->heif_decoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { heif()->heif_nclx_color_profile_free(n); }
};

// libheif checks each side of what it decodes against a limit, but not the area, and trusts the
// coded pictures over the declared size: a file declaring 8 x 16 pixels can make it decode
// 27000 x 25000. So each side may exceed the declared longest side only by about a tile (files
// are often coded as a grid of 512-pixel tiles, also when smaller), and never 16,384.
constexpr int maxSide = 16384;
constexpr int tileSlack = 1024;
// EXIF in a JPEG is at most 64 KB; a HEIC's may carry a thumbnail, but nothing larger.
constexpr size_t maxExifBytes = 1 << 20;

QColorSpace colorSpaceOf(const Heif& lib, const heif_image_handle* handle)
{
    switch (lib.heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const size_t size = lib.heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > (64u << 20))
            return {};
        QByteArray icc(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (lib.heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* raw = nullptr;
        if (lib.heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw)
            return {};
        std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
        if (nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1
            && nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1)
            return QColorSpace(QColorSpace::DisplayP3);
        return {};
    }
    default: return {};
    }
}

// The first Exif block, from which the capture core reads the orientation and density; empty when
// there is none.
QByteArray exifOf(const Heif& lib, const heif_image_handle* handle)
{
    heif_item_id exifID = 0;
    if (lib.heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &exifID, 1) != 1)
        return {};
    const size_t size = lib.heif_image_handle_get_metadata_size(handle, exifID);
    if (size == 0 || size > maxExifBytes)
        return {};
    QByteArray exif(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (lib.heif_image_handle_get_metadata(handle, exifID, exif.data()).code != heif_error_Ok)
        return {};
    return exif;
}

// The picture decoded strictly and upright; null when that fails or it is larger than the declared
// width and height.
QImage decodedImage(const Heif& lib, const heif_image_handle* handle, int width, int height)
{
    std::unique_ptr<heif_decoding_options, OptionsFree> options(lib.heif_decoding_options_alloc());
    if (!options)
        return {};
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;

    heif_image* rawImage = nullptr;
    if (lib.heif_decode_image(handle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
            != heif_error_Ok
        || !rawImage)
        return {};
    std::unique_ptr<heif_image, ImageFree> image(rawImage);

    const int outWidth = lib.heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = lib.heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = lib.heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || outWidth <= 0 || outHeight <= 0 || stride < outWidth * 4)
        return {};
    // A file whose coded picture is larger than its declared size must not slip past accept.
    if (static_cast<qint64>(outWidth) * outHeight > static_cast<qint64>(width) * height)
        return {};

    const QImage::Format format = lib.heif_image_handle_is_premultiplied_alpha(handle)
                                      ? QImage::Format_RGBA8888_Premultiplied
                                      : QImage::Format_RGBA8888;
    QImage view(pixels, outWidth, outHeight, stride, format);
    QImage copy = view.copy();
    if (!copy.isNull())
        copy.setColorSpace(colorSpaceOf(lib, handle));
    return copy;
}

} // namespace

bool isHeic(const QByteArray& bytes)
{
    // The file type box comes first and names the main brand, as libheif reads it.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return false;
    const QByteArray brand = bytes.mid(8, 4);
    return brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis";
}

std::optional<HeicPicture> readHeic(const QByteArray& bytes, const std::function<bool(QSize)>& accept)
{
    const Heif* loaded = heif();
    if (!loaded)
        return std::nullopt;
    const Heif& lib = *loaded;
    std::unique_ptr<heif_context, ContextFree> context(lib.heif_context_alloc());
    if (!context)
        return std::nullopt;
    lib.heif_context_set_maximum_image_size_limit(context.get(), maxSide);
    // Callers already decode off the main thread, often several at once.
    lib.heif_context_set_max_decoding_threads(context.get(), 0);
    if (lib.heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                       static_cast<size_t>(bytes.size()), nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;

    heif_image_handle* rawHandle = nullptr;
    if (lib.heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    HeicPicture result;
    int width = lib.heif_image_handle_get_ispe_width(handle.get());
    int height = lib.heif_image_handle_get_ispe_height(handle.get());
    if (width <= 0 || height <= 0) {
        width = lib.heif_image_handle_get_width(handle.get());
        height = lib.heif_image_handle_get_height(handle.get());
    }
    result.storedSize = QSize(width, height);
    if (!accept(result.storedSize))
        return result;
    lib.heif_context_set_maximum_image_size_limit(context.get(), std::min(maxSide, std::max(width, height) + tileSlack));

    result.exif = exifOf(lib, handle.get());
    result.image = decodedImage(lib, handle.get(), width, height);
    return result;
}

} // namespace platform
