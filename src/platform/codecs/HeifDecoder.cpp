#include "platform/HeifDecoder.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

// libheif checks each side of what it decodes against a limit, but not the area, and trusts the
// coded pictures over the declared size: a file declaring 8 x 16 pixels can make it decode
// 27000 x 25000. So each side may exceed the declared longest side only by about a tile (files
// are often coded as a grid of 512-pixel tiles, also when smaller), and never 16,384.
constexpr int maxSide = 16384;
constexpr int tileSlack = 1024;
// EXIF in a JPEG is at most 64 KB; a HEIC's may carry a thumbnail, but nothing larger.
constexpr size_t maxExifBytes = 1 << 20;

QColorSpace colorSpaceOf(const heif_image_handle* handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > (64u << 20))
            return {};
        QByteArray icc(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* raw = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw)
            return {};
        std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
        if (nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1
            && nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1)
            return QColorSpace(QColorSpace::DisplayP3);
        return {};
    }
    default:
        return {};
    }
}

} // namespace

bool isHeic(const QByteArray& bytes)
{
    if (bytes.size() < 12)
        return false;
    switch (heif_main_brand(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()))) {
    case heif_heic:
    case heif_heix:
    case heif_heim:
    case heif_heis:
        return true;
    default:
        return false;
    }
}

std::optional<HeicPicture> readHeic(const QByteArray& bytes, const std::function<bool(QSize)>& accept)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    heif_context_set_maximum_image_size_limit(context.get(), maxSide);
    // Callers already decode off the main thread, often several at once.
    heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                   static_cast<size_t>(bytes.size()), nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    HeicPicture result;
    int width = heif_image_handle_get_ispe_width(handle.get());
    int height = heif_image_handle_get_ispe_height(handle.get());
    if (width <= 0 || height <= 0) {
        width = heif_image_handle_get_width(handle.get());
        height = heif_image_handle_get_height(handle.get());
    }
    result.storedSize = QSize(width, height);
    if (!accept(result.storedSize))
        return result;
    heif_context_set_maximum_image_size_limit(context.get(), std::min(maxSide, std::max(width, height) + tileSlack));

    // The orientation and density that the capture core reads from it.
    heif_item_id exifID = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &exifID, 1) == 1) {
        const size_t size = heif_image_handle_get_metadata_size(handle.get(), exifID);
        if (size > 0 && size <= maxExifBytes) {
            QByteArray exif(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (heif_image_handle_get_metadata(handle.get(), exifID, exif.data()).code == heif_error_Ok)
                result.exif = std::move(exif);
        }
    }

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return result;
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;

    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
                .code
            != heif_error_Ok
        || !rawImage)
        return result;
    std::unique_ptr<heif_image, ImageFree> image(rawImage);

    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || outWidth <= 0 || outHeight <= 0 || stride < outWidth * 4)
        return result;
    // A file whose coded picture is larger than its declared size must not slip past accept.
    if (static_cast<qint64>(outWidth) * outHeight > static_cast<qint64>(width) * height)
        return result;

    const QImage::Format format = heif_image_handle_is_premultiplied_alpha(handle.get())
                                      ? QImage::Format_RGBA8888_Premultiplied
                                      : QImage::Format_RGBA8888;
    QImage view(pixels, outWidth, outHeight, stride, format);
    result.image = view.copy();
    if (result.image.isNull())
        return result;
    result.image.setColorSpace(colorSpaceOf(handle.get()));
    return result;
}

} // namespace platform
