// SPDX-License-Identifier: GPL-3.0-or-later
// TBitmap storage and the copying operations of its canvas: sizes, pixel formats, views,
// Draw, CopyRect, FillRect, and system colours.
#include "bitmap_compare.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <QGuiApplication>
#include <QPalette>

namespace {

// Bitmaps are filled with a colour computed from each pixel's position, put through one storage or
// canvas operation, and read back against the same formula. A shifted, swapped or skipped pixel
// therefore shows up as a wrong colour: pixel (2, 1) is 0x554821, from red 85, green 72 and blue
// 33. Further tests look at the raw rows for padding, alpha, alignment and reuse of freed memory.
// The system colour tests read the application's palette, which is shared by the whole process.
std::uint32_t sampleRgb(int x, int y)
{
    return std::uint32_t((x * 41 + 3) & 0xFF) << 16 | std::uint32_t((y * 67 + 5) & 0xFF) << 8
        | std::uint32_t((x * 13 + y * 7) & 0xFF);
}

// Goes through RGBColor so that the tests need not know how TColor orders its bytes.
TColor asColor(std::uint32_t rgb)
{
    return RGBColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Pixels are set one by one, so building the input does not depend on the block copies that the
// tests check.
std::unique_ptr<TBitmap> sample(int w, int h, TPixelFormat format)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->Canvas().SetPixel(x, y, asColor(sampleRgb(x, y)));
    return b;
}

TEST(Storage, NewSizeIsZeroedAndRowsArePaddedToFourBytes)
{
    TBitmap b;
    EXPECT_EQ(b.Width(), 0);
    b.SetPixelFormat(pf24bit);
    b.SetSize(5, 3);
    // Five pixels of 3 bytes take 15 bytes, padded to 16; three such rows make 48.
    EXPECT_EQ(b.BytesPerLine(), 16);
    EXPECT_EQ(b.ByteSize(), 48u);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(b.ScanLine(y)[i], 0);
    // Negative sizes count as zero and are not an error.
    b.SetSize(-4, -1);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
}

// Refused as out of memory, in Turkish, so that the canvas can tell it from other errors: a byte
// count past what any size_t holds, and a block past the address space the system can map.
TEST(Storage, ImpossibleSizeThrowsOutOfMemoryAndKeepsTheOldPixels)
{
    // In the second size a row of 536870911 pixels takes 2147483644 bytes, which still fits in an
    // int; it is the million rows, about 2.1e15 bytes in total, that cannot be had.
    const struct {
        int width, height;
    } sizes[] = { { INT_MAX, INT_MAX }, { INT_MAX / 4, 1000000 } };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        auto b = sample(3, 2, pf32bit);
        try {
            b->SetSize(size.width, size.height);
            ADD_FAILURE() << "no error";
        } catch (const OutOfMemory& error) {
            EXPECT_EQ(error.kind(), ErrorKind::OutOfMemory);
        }
        // The failed call must leave both the size and the pixels as they were; (2, 1) is the last
        // pixel of the 3 x 2 bitmap.
        EXPECT_EQ(b->Width(), 3);
        EXPECT_EQ(RgbAt(*b, 2, 1), sampleRgb(2, 1));
    }
}

TEST(Storage, LargeBitmapsComeZeroedToo)
{
    TBitmap b;
    b.SetSize(1500, 1000); // above the huge-page threshold
    EXPECT_EQ(b.ScanLine(999)[1499 * 4 + 3], 0);
    // Leaves a mark in the last pixel, so that the next SetSize, though it asks for the same size,
    // has to clear it.
    b.ScanLine(999)[1499 * 4] = 7;
    b.SetSize(1500, 1000);
    EXPECT_EQ(b.ScanLine(999)[1499 * 4], 0);
}

TEST(Storage, LargeBitmapsStartOnAHugePageBoundary)
{
    // Only whole aligned 2 MiB pages are backed by huge pages, so a block must start on one.
    for (int rows : { 1000, 1001, 4000 }) {
        // At 4 bytes a pixel these take 6000000, 6006000 and 24000000 bytes, none a multiple of 2
        // MiB, so the alignment cannot come from the size alone.
        TBitmap b;
        b.SetSize(1500, rows);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.ScanLine(0)) % (2u << 20), 0u) << rows;
        b.ScanLine(rows - 1)[1500 * 4 - 1] = 1; // the last byte is ours
    }
}

// A bitmap to overwrite may take the memory of one freed just before, old pixels and all; a
// bitmap of SetSize never does, however such memory lies about.
TEST(Storage, OverwriteSizeReusesFreedMemoryAndSetSizeStillZeroes)
{
    // Kept only to compare addresses; it is not read through once its bitmap is gone.
    std::uint8_t* freed = nullptr;
    {
        TBitmap old;
        old.SetSizeForOverwrite(1500, 1000);
        // A non-zero pattern, so that old memory handed out without clearing would be noticed.
        std::memset(old.ScanLine(0), 0xAB, old.ByteSize());
        freed = old.ScanLine(0);
    }
    TBitmap zeroed;
    zeroed.SetSize(1500, 1000);
    // SetSize must pass over the freed block, which also leaves it there for the overwrite request
    // below. The order of the two bitmaps therefore matters.
    EXPECT_NE(zeroed.ScanLine(0), freed);
    for (int y : { 0, 500, 999 })
        for (int i : { 0, 3, 1500 * 4 - 1 })
            ASSERT_EQ(zeroed.ScanLine(y)[i], 0) << y << "," << i;

    TBitmap reused;
    reused.SetSizeForOverwrite(1500, 1000);
    EXPECT_EQ(reused.ScanLine(0), freed);
    EXPECT_EQ(reused.Width(), 1500);
    EXPECT_EQ(reused.Height(), 1000);
    reused.ScanLine(999)[1500 * 4 - 1] = 1; // the last byte is ours
}

TEST(Storage, OverwriteSizeHasTheRowsOfItsFormat)
{
    // Covers a small and a large block in both formats. At 24 bits, 5 pixels give rows of 16 bytes
    // and 1001 pixels give 3003 padded to 3004.
    for (TPixelFormat format : { pf24bit, pf32bit })
        for (auto [w, h] : { std::pair { 5, 3 }, std::pair { 1001, 1000 } }) {
            TBitmap b;
            b.SetPixelFormat(format);
            b.SetSizeForOverwrite(w, h);
            EXPECT_EQ(b.Width(), w);
            EXPECT_EQ(b.Height(), h);
            EXPECT_EQ(b.BytesPerLine(), bytesPerLine(format, w));
            // Writes every byte that ByteSize promises, so a block that is too short can be caught
            // by a memory checker.
            std::memset(b.ScanLine(0), 1, b.ByteSize());
        }
}

struct FormatCase {
    TPixelFormat from, to;
    int width;
};

class PixelFormatChange : public ::testing::TestWithParam<FormatCase> { };

TEST_P(PixelFormatChange, KeepsEveryColour)
{
    const FormatCase& c = GetParam();
    auto b = sample(c.width, 4, c.from);
    b->SetPixelFormat(c.to);
    ASSERT_EQ(b->PixelFormat(), c.to);
    EXPECT_EQ(b->BytesPerLine(), bytesPerLine(c.to, c.width));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(RgbAt(*b, x, y), sampleRgb(x, y)) << x << "," << y;
            if (c.to == pf32bit) {
                // A 24-bit source has no alpha to copy, so the conversion must write 255 itself.
                ASSERT_EQ(b->ScanLine(y)[4 * x + 3], 255) << "alpha of a converted pixel";
            }
        }
    }
    // Converting back also shows that the first change lost nothing.
    b->SetPixelFormat(c.from);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(RgbAt(*b, x, y), sampleRgb(x, y)) << "round trip " << x << "," << y;
}

// The widths vary the padding of the 24-bit rows: 7 pixels take 21 bytes and 3 of padding, 5 and
// 13 need one byte, and 8 need none.
INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatChange,
    ::testing::Values(FormatCase { pf24bit, pf32bit, 1 }, FormatCase { pf24bit, pf32bit, 7 },
        FormatCase { pf32bit, pf24bit, 1 }, FormatCase { pf32bit, pf24bit, 5 },
        FormatCase { pf32bit, pf24bit, 8 }, FormatCase { pf32bit, pf24bit, 13 }),
    [](const auto& info) {
        // Width 1 occurs in both directions, so the source format has to be in the name to keep it
        // unique.
        return std::string(info.param.from == pf32bit ? "from32" : "from24") + "_width"
            + std::to_string(info.param.width);
    });

TEST(View, SharesThePixelsWithoutCopying)
{
    auto b = sample(4, 3, pf32bit);
    QImage v = b->view();
    EXPECT_EQ(v.constBits(), b->ScanLine(0));
    EXPECT_EQ(v.format(), QImage::Format_RGB32);
    // A QImage that does not hold its pixels alone copies them before a write; the change would
    // then miss the bitmap.
    v.setPixel(1, 2, 0xFF123456);
    EXPECT_EQ(RgbAt(*b, 1, 2), 0x123456u);
    EXPECT_EQ(v.constBits(), b->ScanLine(0)) << "writing must not detach";

    auto narrow = sample(3, 3, pf24bit);
    const QImage n = narrow->view();
    EXPECT_EQ(n.format(), QImage::Format_BGR888);
    // A row of 3 pixels is 9 bytes padded to 12, so a pixel of the second row comes out right only
    // if the view uses the padded row length.
    EXPECT_EQ(n.pixel(2, 1) & 0xFFFFFF, sampleRgb(2, 1));
}

TEST(Draw, CopiesUnscaledAndDropsWhatFallsOutside)
{
    for (TPixelFormat sourceFormat : { pf32bit, pf24bit }) {
        auto source = sample(4, 4, sourceFormat);
        auto target = FilledBitmap(5, 5, clBlack);
        // Source column 0 falls off the left and source row 3 off the bottom, leaving 3 x 3
        // pixels: target (0, 2) gets source (1, 0).
        target->Canvas().Draw(-1, 2, *source);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool inside = x < 3 && y >= 2;
                EXPECT_EQ(RgbAt(*target, x, y), inside ? sampleRgb(x + 1, y - 2) : 0u)
                    << x << "," << y;
            }
        // Byte 3 of the row is the alpha of target (0, 2), a pixel just copied; with the 24-bit
        // source it has to be filled in.
        EXPECT_EQ(target->ScanLine(2)[3], 255) << "alpha on the 32-bit target";
    }
}

TEST(Draw, ThirtyTwoBitOntoTwentyFourBitKeepsTheColours)
{
    auto source = sample(9, 2, pf32bit);
    auto target = FilledBitmap(9, 2, clBlack, pf24bit);
    target->Canvas().Draw(0, 0, *source);
    EXPECT_TRUE(CompareBitmaps(*target, *source));
}

TEST(CopyRect, EqualRectanglesCopyOneToOneClippedOnBothSides)
{
    auto source = sample(6, 6, pf32bit);
    auto target = FilledBitmap(4, 4, clBlack);
    target->Canvas().CopyRect(TRect { -1, 1, 4, 6 }, source->Canvas(), TRect { 3, -2, 8, 3 });
    // Destination x = source x - 4, y = source y + 3; only source (4..5, 0..2) exists and lands.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The target has only four rows, so sy reaches 0 at y = 3 and no further: pixels (0,
            // 3) and (1, 3) change and the rest stay black.
            const int sx = x + 4, sy = y - 3;
            const bool copied = x >= 0 && sx < 6 && sy >= 0 && sy < 3 && y >= 1;
            EXPECT_EQ(RgbAt(*target, x, y), copied ? sampleRgb(sx, sy) : 0u) << x << "," << y;
        }
}

TEST(CopyRect, OverlappingCopyWithinOneBitmapReadsTheOriginal)
{
    for (TPixelFormat format : { pf32bit, pf24bit }) {
        auto b = sample(8, 8, format);
        // Copies down and to the right, where going from the top row would overwrite source rows 3
        // and 4 before they are read.
        b->Canvas().CopyRect(TRect { 2, 3, 8, 8 }, b->Canvas(), TRect { 0, 0, 6, 5 });
        for (int y = 3; y < 8; ++y)
            for (int x = 2; x < 8; ++x)
                ASSERT_EQ(RgbAt(*b, x, y), sampleRgb(x - 2, y - 3)) << x << "," << y;
        // The opposite direction, in a fresh bitmap: here going from the bottom row would spoil
        // the source, so no single fixed order passes both.
        auto c = sample(8, 8, format);
        c->Canvas().CopyRect(TRect { 0, 0, 6, 5 }, c->Canvas(), TRect { 2, 3, 8, 8 });
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(RgbAt(*c, x, y), sampleRgb(x + 2, y + 3)) << x << "," << y;
    }
}

TEST(CopyRect, DifferentSizesStretch)
{
    auto source = sample(2, 2, pf32bit);
    auto target = FilledBitmap(4, 4, clBlack);
    target->Canvas().CopyRect(TRect { 0, 0, 4, 4 }, source->Canvas(), TRect { 0, 0, 2, 2 });
    // Each source pixel becomes a 2 x 2 block without blending: target columns 2 and 3 both show
    // source column 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(RgbAt(*target, x, y), sampleRgb(x / 2, y / 2));
}

TEST(FillRect, TwentyFourBitFillStopsAtTheLastPixelOfTheRow)
{
    auto b = FilledBitmap(5, 2, clBlack, pf24bit);
    b->Canvas().Brush.Color = RGBColor(1, 2, 3);
    // The right edge at 100 must be cut back to 5. Pixel 4 ends at byte 14, so storing it as four
    // bytes would spill into the padding at byte 15.
    b->Canvas().FillRect(TRect { 3, 0, 100, 2 });
    EXPECT_EQ(RgbAt(*b, 2, 0), 0u);
    EXPECT_EQ(RgbAt(*b, 4, 1), 0x010203u);
    EXPECT_EQ(b->ScanLine(0)[15], 0) << "row padding untouched";
}

TEST(ColorToRGB, SystemColoursFollowTheApplicationPalette)
{
    // The expected value is read from the palette, so the test holds under whatever theme is in
    // use.
    const QColor button = QGuiApplication::palette().color(QPalette::Button);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(button.red(), button.green(), button.blue()));
    const QColor base = QGuiApplication::palette().color(QPalette::Base);
    EXPECT_EQ(ColorToRGB(clWindow), RGBColor(base.red(), base.green(), base.blue()));

    const QPalette saved = QGuiApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(10, 20, 30));
    QGuiApplication::setPalette(changed);
    // The new colour must be seen at once, which a value remembered from the calls above would
    // fail.
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(10, 20, 30));
    // The palette is application-wide, so later tests would otherwise see the changed button
    // colour.
    QGuiApplication::setPalette(saved);
}

TEST(ColorToRGB, PlainColoursComeBackUnchanged)
{
    for (TColor c : { clBlack, clWhite, clRed, TColor(0x00A0B0C0), clFuchsia })
        EXPECT_EQ(ColorToRGB(c), c);
}

TEST(ColorToRGB, DrawingWithASystemColourUsesItsValue)
{
    auto b = FilledBitmap(2, 2, clBtnFace);
    const QColor button = QGuiApplication::palette().color(QPalette::Button);
    // The pixel must hold the looked-up colour and not the clBtnFace constant; the mask drops the
    // alpha that QRgb carries.
    EXPECT_EQ(RgbAt(*b, 1, 1), std::uint32_t(button.rgb() & 0xFFFFFF));
}

} // namespace
