// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <QDir>
#include <QImage>
#include <sstream>

namespace {

// Reads pixels straight from scan lines, turns differences between bitmaps into test results, and
// builds bitmaps for tests to use. There are two ways to read. The three colour bytes, blue first
// and stepped by the pixel format's size, serve CompareBitmaps, RgbAt and SaveForInspection, so
// bitmaps of different formats can be compared. Whole words serve SameWords, the reduction
// reference and the random fill, and are right only for four-byte pixels. Coordinates are not
// checked, so callers stay inside the bitmap.
std::uint32_t bgrAt(const TBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.ScanLine(y) + std::ptrdiff_t(x) * bytesPerPixel(b.PixelFormat());
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

int channelDiff(std::uint32_t a, std::uint32_t b, int shift)
{
    // The channels become int before the subtraction, since unsigned values would wrap: 0x10
    // against 0x20 gives -16, hence 16.
    return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
}

} // namespace

std::uint32_t RgbAt(const TBitmap& bitmap, int x, int y) { return bgrAt(bitmap, x, y); }

void SaveForInspection(const TBitmap& bitmap, const std::string& path)
{
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            image.setPixel(x, y, 0xFF000000u | bgrAt(bitmap, x, y));
    image.save(QString::fromStdString(path));
}

::testing::AssertionResult CompareBitmaps(
    const TBitmap& actual, const TBitmap& expected, int tolerance, const std::string& name)
{
    // Sizes come first because the loop uses the actual bitmap's coordinates to read both.
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
        return ::testing::AssertionFailure()
            << name << ": size " << actual.Width() << "x" << actual.Height() << ", expected "
            << expected.Width() << "x" << expected.Height();
    }
    std::ostringstream diffs;
    int count = 0;
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            const std::uint32_t a = bgrAt(actual, x, y);
            const std::uint32_t e = bgrAt(expected, x, y);
            // The worst channel decides: differences of 4, 11 and 0 count as 11 and fail a
            // tolerance of 10.
            const int d
                = std::max({ channelDiff(a, e, 0), channelDiff(a, e, 8), channelDiff(a, e, 16) });
            if (d <= tolerance)
                continue;
            // Only the first eight differences are spelled out, but counting goes on so that the
            // message gives the full total.
            if (count < 8) {
                diffs << "\n  (" << x << ", " << y << "): " << std::hex << a << " expected " << e
                      << std::dec;
            }
            ++count;
        }
    }
    if (count == 0)
        return ::testing::AssertionSuccess();
    // The pictures are named after the comparison, so a later failure with the same name replaces
    // them.
    const std::string dir = VODRA_TEST_OUTPUT_DIR;
    QDir().mkpath(QString::fromStdString(dir));
    SaveForInspection(actual, dir + "/" + name + "-actual.png");
    SaveForInspection(expected, dir + "/" + name + "-expected.png");
    return ::testing::AssertionFailure()
        << name << ": " << count << " pixels differ" << diffs.str() << "\n  written to " << dir;
}

std::unique_ptr<TBitmap> BitmapFromRows(
    std::initializer_list<std::initializer_list<std::uint32_t>> rows)
{
    auto bitmap = std::make_unique<TBitmap>();
    const int h = int(rows.size());
    // The first row sets the width and the loop below does not check it, so no row may be longer.
    // An empty list gives a 0 by 0 bitmap.
    const int w = h ? int(rows.begin()->size()) : 0;
    bitmap->SetSize(w, h);
    int y = 0;
    for (const auto& row : rows) {
        auto* line = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y++));
        int x = 0;
        for (std::uint32_t rgb : row)
            line[x++] = 0xFF000000u | rgb;
    }
    return bitmap;
}

std::uint32_t WordAt(const TBitmap& bitmap, int x, int y)
{
    std::uint32_t word;
    // Copying the bytes avoids alignment and aliasing trouble; the word comes out in the machine's
    // byte order, which is $AARRGGBB on a little-endian one.
    std::memcpy(&word, bitmap.ScanLine(y) + 4 * x, 4);
    return word;
}

void SetWordAt(TBitmap& bitmap, int x, int y, std::uint32_t word)
{
    std::memcpy(bitmap.ScanLine(y) + 4 * x, &word, 4);
}

::testing::AssertionResult SameWords(const TBitmap& actual, const TBitmap& expected)
{
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return ::testing::AssertionFailure()
            << "size " << actual.Width() << "x" << actual.Height() << " vs " << expected.Width()
            << "x" << expected.Height();
    const std::size_t rowBytes = std::size_t(actual.Width()) * 4;
    for (int y = 0; y < actual.Height(); ++y) {
        // Equal rows are settled in one comparison, and only a differing row is searched pixel by
        // pixel. The length covers just the pixels, not any padding after them.
        if (std::memcmp(actual.ScanLine(y), expected.ScanLine(y), rowBytes) == 0)
            continue;
        for (int x = 0; x < actual.Width(); ++x) {
            if (WordAt(actual, x, y) == WordAt(expected, x, y))
                continue;
            std::ostringstream words; // AssertionResult would drop std::hex between its parts
            words << std::hex << WordAt(actual, x, y) << " vs " << WordAt(expected, x, y);
            return ::testing::AssertionFailure()
                << "pixel " << x << "," << y << ": " << words.str();
        }
    }
    return ::testing::AssertionSuccess();
}

std::uint32_t ReferenceReducedPixel(const TBitmap& bitmap, int side, int bx, int by)
{
    std::uint32_t sums[3] = {};
    int count = 0;
    // Blocks at the right and bottom edges are clipped: with width 10 and side 4, block 2 covers
    // only columns 8 and 9. The block must contain at least one pixel, or the division below would
    // be by zero.
    for (int y = by * side; y < std::min(bitmap.Height(), (by + 1) * side); ++y)
        for (int x = bx * side; x < std::min(bitmap.Width(), (bx + 1) * side); ++x) {
            const std::uint32_t p = WordAt(bitmap, x, y);
            for (int c = 0; c < 3; ++c)
                sums[c] += (p >> (8 * c)) & 0xFF;
            ++count;
        }
    std::uint32_t word = 0xFF000000u;
    // nearbyint follows the current rounding mode, by default half to even: a sum of 5 over 2
    // pixels gives 2, and 7 over 2 gives 4.
    for (int c = 0; c < 3; ++c)
        word |= std::uint32_t(std::nearbyint(double(sums[c]) / count)) << (8 * c);
    return word;
}

std::unique_ptr<TBitmap> RandomWords(int w, int h, unsigned seed)
{
    // The standard fixes this generator's output, and its words are used without a distribution,
    // so a seed gives the same picture with any standard library.
    std::mt19937 rng(seed);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetWordAt(*bitmap, x, y, std::uint32_t(rng()));
    return bitmap;
}

std::unique_ptr<TBitmap> FilledBitmap(int w, int h, TColor colour, TPixelFormat format)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(w, h);
    // FillRect paints with the canvas's brush, so the colour has to be set before the call.
    bitmap->Canvas().Brush.Color = colour;
    bitmap->Canvas().FillRect(TRect { 0, 0, w, h });
    return bitmap;
}
