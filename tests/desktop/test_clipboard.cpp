// SPDX-License-Identifier: GPL-3.0-or-later
// The system clipboard (in-process on the offscreen platform): what a copy offers to other
// programs, and what a paste makes of pictures in any pixel format.
#include <gtest/gtest.h>

#include "bitmap_compare.h"
#include "clipboard_pictures.h"
#include "platform_clipboard.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

// Every test in the process uses the same system clipboard, so it is emptied on both sides of each
// test. EmptyClipboardOffersNoBitmap depends on this: it puts nothing there itself and would
// otherwise see whatever the test before it had left.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

// Channel-wise within one step of rounding, for colours composed from partial alpha.
::testing::AssertionResult NearRgb(std::uint32_t actual, std::uint32_t expected)
{
    // The shifts pick out blue, green and red in turn; bits above the lowest 24 are ignored. The
    // channels are compared one by one because a single step of red changes the whole number by
    // 0x10000. For example, 0x7F7F7F and 0x808080 are near, while 0x7F7F7F and 0x7F7F81 are not.
    for (int shift : { 0, 8, 16 })
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1) {
            std::ostringstream words; // AssertionResult would drop std::hex between its parts
            words << std::hex << "got $" << actual << ", expected about $" << expected;
            return ::testing::AssertionFailure() << words.str();
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ClipboardFormats, CopiesAreOfferedAsPngAndBmpAndAsAQtImage)
{
    const QStringList formats = offeredClipboardFormats();
    EXPECT_TRUE(formats.contains("image/png"));
    EXPECT_TRUE(formats.contains("image/bmp"));
    EXPECT_TRUE(formats.contains("application/x-qt-image"));
}

TEST_F(ClipboardTest, CopiedBitmapIsOfferedToOtherProgramsAsPngAndBmpBytes)
{
    // The two rows differ and 0x123456 has three unequal channels, so flipped rows or swapped
    // channels in the offered bytes would show.
    auto bitmap
        = BitmapFromRows({ { 0xFF0000, 0x00FF00, 0x0000FF }, { 0x123456, 0xFFFFFF, 0x000000 } });
    clipboard().SetBitmap(*bitmap);

    // The clipboard owns this object, and the pointer may become invalid once the contents change,
    // so nothing may be copied while it is in use.
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    for (const char* format : { "image/png", "image/bmp" }) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(offered->formats().contains(format));
        const QImage decoded = QImage::fromData(offered->data(format));
        ASSERT_FALSE(decoded.isNull());
        // With an alpha channel, a receiving program could take opaque pixels for transparent
        // ones.
        EXPECT_FALSE(decoded.hasAlphaChannel());
        // Adding 6 skips "image/", so "image/png" gives the name "offered-png", without a slash.
        // The tolerance of 0 fits because both formats store these colours without loss.
        EXPECT_TRUE(CompareBitmaps(
            *bitmapOverWhite(decoded), *bitmap, 0, std::string("offered-") + (format + 6)));
    }
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
}

TEST_F(ClipboardTest, RoundTripKeepsThePixelsAndTheCopyOutlivesTheOriginal)
{
    auto bitmap = BitmapFromRows({ { 0x102030, 0x405060 }, { 0x708090, 0xA0B0C0 } });
    clipboard().SetBitmap(*bitmap);
    // Built afresh rather than taken from the first bitmap, which is about to be changed and
    // destroyed.
    auto expected = BitmapFromRows({ { 0x102030, 0x405060 }, { 0x708090, 0xA0B0C0 } });
    // If the clipboard still shared pixels with the original, the paste would have black at (0, 0)
    // instead of 0x102030.
    bitmap->Canvas().SetPixel(0, 0, clBlack);
    bitmap.reset();

    ASSERT_TRUE(clipboard().HasBitmap());
    auto pasted = clipboard().GetBitmap();
    EXPECT_EQ(pasted->PixelFormat(), pf32bit);
    EXPECT_TRUE(CompareBitmaps(*pasted, *expected, 0, "round-trip"));
}

namespace {

// The kind of error that reading the clipboard raises; nullopt when it reads.
std::optional<ErrorKind> readingFails()
{
    // Only PlatformError becomes a result; any other exception leaves this function and fails the
    // test. An empty result equals no ErrorKind, so a read that unexpectedly succeeds fails the
    // callers' comparisons too.
    try {
        clipboard().GetBitmap();
    } catch (const PlatformError& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

TEST_F(ClipboardTest, TextOnlyOffersNoBitmapAndReadingItFails)
{
    QGuiApplication::clipboard()->setText("Vodra");
    EXPECT_FALSE(clipboard().HasBitmap());
    EXPECT_EQ(readingFails(), ErrorKind::NoPictureOnClipboard);
}

TEST_F(ClipboardTest, EmptyClipboardOffersNoBitmap)
{
    EXPECT_FALSE(clipboard().HasBitmap());
    EXPECT_EQ(readingFails(), ErrorKind::NoPictureOnClipboard);
}

TEST_F(ClipboardTest, UndecodableImageBytesAreOfferedButFailToRead)
{
    // The clipboard takes ownership in setMimeData, so the test must not delete this object.
    auto* data = new QMimeData;
    data->setData("image/png", QByteArray("not a picture at all"));
    QGuiApplication::clipboard()->setMimeData(data);
    // The offered format is enough for HasBitmap to say yes. A caller must therefore still expect
    // GetBitmap to throw.
    EXPECT_TRUE(clipboard().HasBitmap());
    EXPECT_EQ(readingFails(), ErrorKind::ClipboardUnreadable);
}

// What other programs put there: one image format as bytes, nothing else. (Qt writes BMP
// without alpha, so only the PNG carries a transparent pixel.)
struct OfferedBytesCase {
    const char* name;
    // Must name the same format as qtFormat: the image is encoded with the one and offered under
    // the other.
    const char* mimeType;
    const char* qtFormat;
    QRgb second; // the second pixel as written
    std::uint32_t expected; // ... and as pasted
};

class PastedBytes : public ClipboardTest,
                    public ::testing::WithParamInterface<OfferedBytesCase> { };

TEST_P(PastedBytes, DecodeOverWhite)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 255));
    image.setPixel(1, 0, GetParam().second);
    auto* data = new QMimeData;
    data->setData(GetParam().mimeType, encode(image, GetParam().qtFormat));
    QGuiApplication::clipboard()->setMimeData(data);

    ASSERT_TRUE(clipboard().HasBitmap());
    auto pasted = clipboard().GetBitmap();
    ASSERT_EQ(pasted->Width(), 2);
    // 200, 100 and 50 are 0xC8, 0x64 and 0x32. Being unequal, they would reveal swapped channels.
    EXPECT_EQ(RgbAt(*pasted, 0, 0), 0xC86432u);
    EXPECT_EQ(RgbAt(*pasted, 1, 0), GetParam().expected);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clipboard, PastedBytes,
    ::testing::Values(OfferedBytesCase { "png_transparent_pixel", "image/png", "PNG",
                          qRgba(0, 0, 0, 0), 0xFFFFFF },
        OfferedBytesCase { "bmp", "image/bmp", "BMP", qRgb(0, 0, 255), 0x0000FF }),
    [](const auto& info) { return std::string(info.param.name); });

// Images put there as QImage in the pixel formats programs use.
struct PastedImageCase {
    const char* name;
    // A function rather than an image, so each picture is built when its test runs, not when the
    // cases are registered.
    std::function<QImage()> make;
    std::vector<std::uint32_t> expected; // $RRGGBB per pixel of the top row
};

class PastedImages : public ClipboardTest,
                     public ::testing::WithParamInterface<PastedImageCase> { };

TEST_P(PastedImages, BecomeThirtyTwoBitOverWhite)
{
    QGuiApplication::clipboard()->setImage(GetParam().make());
    ASSERT_TRUE(clipboard().HasBitmap());
    auto pasted = clipboard().GetBitmap();
    EXPECT_EQ(pasted->PixelFormat(), pf32bit);
    // Has to stop the test on a mismatch, because the loop below indexes the expected colours by x
    // up to the pasted width.
    ASSERT_EQ(pasted->Width(), int(GetParam().expected.size()));
    ASSERT_EQ(pasted->Height(), 1);
    for (int x = 0; x < pasted->Width(); ++x)
        EXPECT_TRUE(NearRgb(RgbAt(*pasted, x, 0), GetParam().expected[x])) << "pixel " << x;
}

INSTANTIATE_TEST_SUITE_P(Clipboard, PastedImages,
    ::testing::Values(PastedImageCase { "one_bit_with_its_own_two_colours",
                          [] {
                              QImage image(3, 1, QImage::Format_Mono);
                              // Index 0 is blue and index 1 yellow, so the pixels 1, 0, 1 read
                              // yellow, blue, yellow. Assuming black and white for one-bit images
                              // would fail here.
                              image.setColorTable({ qRgb(0, 0, 255), qRgb(255, 255, 0) });
                              image.setPixel(0, 0, 1);
                              image.setPixel(1, 0, 0);
                              image.setPixel(2, 0, 1);
                              return image;
                          },
                          { 0xFFFF00, 0x0000FF, 0xFFFF00 } },
        PastedImageCase { "indexed_with_transparent_entries",
            [] {
                QImage image(3, 1, QImage::Format_Indexed8);
                image.setColorTable(
                    { qRgb(255, 0, 0), qRgba(0, 0, 255, 0), qRgba(0, 255, 0, 128) });
                // In an indexed format setPixel takes a palette index, so pixel x shows entry x.
                // Entry 2, green at alpha 128, gains 255 - 128 = 127 of white in each channel:
                // 0x7FFF7F.
                for (int x = 0; x < 3; ++x)
                    image.setPixel(x, 0, x);
                return image;
            },
            { 0xFF0000, 0xFFFFFF, 0x7FFF7F } },
        PastedImageCase { "argb_straight_alpha",
            [] {
                QImage image(3, 1, QImage::Format_ARGB32);
                image.setPixel(0, 0, qRgba(10, 20, 30, 255));
                image.setPixel(1, 0, qRgba(10, 20, 30, 0));
                // Black adds nothing, so only the white share of 127 remains in each channel:
                // 0x7F7F7F.
                image.setPixel(2, 0, qRgba(0, 0, 0, 128));
                return image;
            },
            { 0x0A141E, 0xFFFFFF, 0x7F7F7F } },
        PastedImageCase { "argb_premultiplied",
            [] {
                QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
                image.setPixel(0, 0, qRgba(255, 0, 0, 255));
                // The red is already multiplied by alpha, so the white share is simply added: 128
                // + 127 = 255 for red and 127 for the others. Multiplying again would leave red
                // near 191.
                image.setPixel(1, 0, qRgba(128, 0, 0, 128)); // half-transparent red
                return image;
            },
            { 0xFF0000, 0xFF7F7F } },
        PastedImageCase { "sixteen_bit",
            [] {
                // This format keeps 5, 6 and 5 bits per channel; the test uses only 0 and 255,
                // which survive that narrowing exactly.
                QImage image(3, 1, QImage::Format_RGB16);
                image.setPixel(0, 0, qRgb(255, 0, 0));
                image.setPixel(1, 0, qRgb(0, 255, 0));
                image.setPixel(2, 0, qRgb(255, 255, 255));
                return image;
            },
            { 0xFF0000, 0x00FF00, 0xFFFFFF } },
        PastedImageCase { "grayscale",
            [] {
                QImage image(2, 1, QImage::Format_Grayscale8);
                // One byte is one pixel here, and its value goes to all three channels: 100
                // becomes 0x646464.
                image.bits()[0] = 100;
                image.bits()[1] = 0;
                return image;
            },
            { 0x646464, 0x000000 } },
        PastedImageCase { "rgba64_with_alpha",
            [] {
                QImage image(2, 1, QImage::Format_RGBA64);
                image.setPixelColor(0, 0, QColor(0, 0, 255));
                image.setPixelColor(1, 0, QColor(0, 0, 0, 0));
                return image;
            },
            { 0x0000FF, 0xFFFFFF } }),
    [](const auto& info) { return std::string(info.param.name); });

// Pasted as a file of that size opens: through our decoders and their limits.
TEST_F(ClipboardTest, APictureBeyondQtsReaderLimitPastes)
{
    auto* data = new QMimeData;
    // Decoded at four bytes per pixel, 6000 x 6000 takes 144,000,000 bytes, about 137 MB and so
    // over the reader's limit. A much smaller side would no longer test this.
    data->setData("image/png", largePngBytes(6000));
    QGuiApplication::clipboard()->setMimeData(data);
    const auto pasted = clipboard().GetBitmap();
    ASSERT_EQ(pasted->Width(), 6000);
    ASSERT_EQ(pasted->Height(), 6000);
    // 5999 mod 256 is 111, or 0x6F, on both axes. The next pixel uses different coordinates, 300
    // giving 0x2C and 513 giving 0x01, so swapped axes would show.
    EXPECT_EQ(RgbAt(*pasted, 5999, 5999), 0x6F6F00u);
    EXPECT_EQ(RgbAt(*pasted, 300, 513), 0x2C0100u);
}

// Data that claims a picture no file may hold (a BMP header of 100 000 x 100 000 pixels) is
// refused by the size rule of opening a file, before anything grows with the claim, and for it.
TEST_F(ClipboardTest, APastedPictureClaimingAnImpossibleSizeIsRefusedForIt)
{
    QByteArray bmp;
    QDataStream out(&bmp, QIODevice::WriteOnly);
    // BMP fields are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // 54 is the 14-byte file header plus the 40-byte info header. The data ends there, with no
    // pixel bytes behind the claimed size.
    out << quint32(54) << quint32(0) << quint32(54); // file size, reserved, pixel data offset
    out << quint32(40) << qint32(100000) << qint32(100000) << quint16(1) << quint16(24);
    out << quint32(0) << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    auto* data = new QMimeData;
    data->setData("image/bmp", bmp);
    QGuiApplication::clipboard()->setMimeData(data);
    // The kind matters: the data is also cut short, so ClipboardUnreadable would mean it was
    // refused for something other than its size.
    EXPECT_EQ(readingFails(), ErrorKind::TooLarge);
}

TEST(ClipboardConversion, EmptyImageIsAnError)
{
    try {
        bitmapOverWhite(QImage());
        // Reached only if the conversion returns, so a missing error cannot pass unnoticed.
        ADD_FAILURE() << "converted";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NoPixels);
    }
}
