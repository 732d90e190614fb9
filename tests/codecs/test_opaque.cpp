// SPDX-License-Identifier: GPL-3.0-or-later
// A decoder may tell the loader that its picture is opaque, and the loader then composes nothing:
// the claim holds for every pixel where it is made, and it is made where a format stores no
// alpha (or where the decoder composed the picture itself), so those pictures skip the pass.
#include "library_files.h"
#include "platform_codecs_internal.h"

namespace {

struct Claim {
    const char* name;
    QByteArray file;
    DecodedPicture (*decode)(ByteSource&);
    bool opaque; // what the decoder must say
};

int pixelsNotOpaque(const TBitmap& bitmap)
{
    int count = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* word = reinterpret_cast<const std::uint32_t*>(bitmap.ScanLine(y));
        count += int(std::count_if(
            word, word + bitmap.Width(), [](std::uint32_t w) { return w >> 24 != 255; }));
    }
    return count;
}

TiffLayout tiffLayout(const char* name, std::uint16_t photometric, std::uint16_t samples,
    std::uint16_t extraSample, std::uint16_t planar, bool tiled)
{
    return { name, photometric, 8, samples, extraSample, COMPRESSION_ADOBE_DEFLATE, planar, tiled,
        ORIENTATION_TOPLEFT };
}

TEST(OpaqueDecodes, TheClaimHoldsAndIsMadeWhereTheFormatStoresNoAlpha)
{
    const QImage withAlpha = alphaPattern(37, 21);
    const QImage solid = opaque(*noiseBitmap(37, 21));
    const Claim claims[] = {
        { "webp_lossy", webpFile(solid, WebpKind::Lossy), decodeWebp, true },
        // A lossless bitstream may hold any alpha, whatever its header says.
        { "webp_lossless", webpFile(solid, WebpKind::Lossless), decodeWebp, false },
        { "webp_lossy_alpha", webpFile(withAlpha, WebpKind::LossyAlpha), decodeWebp, false },
        { "webp_lossless_alpha", webpFile(withAlpha, WebpKind::LosslessAlpha), decodeWebp, false },
        { "webp_animation", animatedWebp({ solid, withAlpha }), decodeWebp, false },
        // TIFF pictures come composed from the reader, whatever their layout.
        { "tiff_rgb",
            tiffFile(solid, tiffLayout("rgb", PHOTOMETRIC_RGB, 3, 0, PLANARCONFIG_CONTIG, false)),
            decodeTiff, true },
        { "tiff_rgb_tiles",
            tiffFile(solid, tiffLayout("tiles", PHOTOMETRIC_RGB, 3, 0, PLANARCONFIG_CONTIG, true)),
            decodeTiff, true },
        { "tiff_rgba_planes",
            tiffFile(withAlpha,
                tiffLayout("planes", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA,
                    PLANARCONFIG_SEPARATE, false)),
            decodeTiff, true },
        { "tiff_grey_alpha",
            tiffFile(withAlpha,
                tiffLayout("grey", PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_ASSOCALPHA,
                    PLANARCONFIG_CONTIG, true)),
            decodeTiff, true },
        { "heic", heifFile(solid, heif_compression_HEVC, false), decodeHeif, true },
        { "heic_alpha", heifFile(withAlpha, heif_compression_HEVC, true), decodeHeif, false },
        { "avif", heifFile(solid, heif_compression_AV1, false), decodeHeif, true },
        { "avif_alpha", heifFile(withAlpha, heif_compression_AV1, true), decodeHeif, false },
    };
    for (const Claim& c : claims) {
        ByteSource source(std::span(
            reinterpret_cast<const std::uint8_t*>(c.file.constData()), std::size_t(c.file.size())));
        const DecodedPicture decoded = c.decode(source);
        EXPECT_EQ(decoded.opaque, c.opaque) << c.name;
        if (decoded.opaque) {
            EXPECT_EQ(pixelsNotOpaque(*decoded.bitmap), 0) << c.name;
        }
    }
}

} // namespace
