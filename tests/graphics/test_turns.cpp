// SPDX-License-Identifier: GPL-3.0-or-later
// The seven pixel turns, every one against the plain definition of where each pixel goes, at
// sizes that cross the tiles of the turns across; and how they compose.
#include "bitmap_compare.h"
#include "platform_turns.h"

#include <cstring>
#include <random>
#include <string>

namespace {

// The same seed gives the same picture on any platform, as the standard fixes what mt19937
// produces. All 32 bits are random, so a turn that loses the alpha byte is caught too.
std::unique_ptr<TBitmap> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetWordAt(*bmp, x, y, std::uint32_t(rng()));
    return bmp;
}

std::unique_ptr<TBitmap> copyOf(const TBitmap& source)
{
    auto copy = std::make_unique<TBitmap>();
    copy->SetSize(source.Width(), source.Height());
    // One copy for the whole picture: it needs the rows to follow one another in memory from row
    // 0, and both bitmaps to have the same format and size. The format is not set, so the source
    // must have the one a new bitmap starts with.
    std::memcpy(copy->ScanLine(0), source.ScanLine(0), source.ByteSize());
    return copy;
}

// Gives all seven turns one form for the tests. Turns that swap width and height need a new
// bitmap; the others work in place, so they get a copy and the source stays as it was.
std::unique_ptr<TBitmap> turned(const TBitmap& source, PixelTurn turn)
{
    if (swapsSides(turn))
        return turnedAcross(source, turn);
    auto copy = copyOf(source);
    turnInPlace(*copy, turn);
    return copy;
}

struct TurnCase {
    const char* name;
    PixelTurn turn;
    // The source pixel that destination (x, y) shows, for a w x h source.
    TPoint (*from)(int x, int y, int w, int h);
};

// Each function goes backwards, from destination to source, so a check over the destination misses
// no pixel of it. For a clockwise turn of a 3 x 2 source, destination (0, 0) shows source (0, 1):
// the bottom left corner moves to the top left.
const TurnCase turnCases[] = {
    { "mirror_left_right", PixelTurn::MirrorLeftRight,
        [](int x, int y, int w, int) {
            return TPoint { w - 1 - x, y };
        } },
    { "mirror_top_bottom", PixelTurn::MirrorTopBottom,
        [](int x, int y, int, int h) {
            return TPoint { x, h - 1 - y };
        } },
    { "turn_180", PixelTurn::Turn180,
        [](int x, int y, int w, int h) {
            return TPoint { w - 1 - x, h - 1 - y };
        } },
    { "transpose", PixelTurn::Transpose,
        [](int x, int y, int, int) {
            return TPoint { y, x };
        } },
    { "turn_clockwise", PixelTurn::TurnClockwise,
        [](int x, int y, int, int h) {
            return TPoint { y, h - 1 - x };
        } },
    { "turn_anticlockwise", PixelTurn::TurnAnticlockwise,
        [](int x, int y, int w, int) {
            return TPoint { w - 1 - y, x };
        } },
    { "transverse", PixelTurn::Transverse,
        [](int x, int y, int w, int h) {
            return TPoint { w - 1 - y, h - 1 - x };
        } },
};

// Single rows and columns, sides below, at and across the 4-pixel blocks and 64-pixel tiles.
struct Size {
    int w;
    int h;
};

// 65 is one past a tile, 130 and 131 are two tiles and a bit, and 67 is one tile and 3 pixels,
// less than a block. The unequal sides also expose a mix-up of width and height.
const Size sizes[] = { { 1, 1 }, { 1, 9 }, { 9, 1 }, { 3, 2 }, { 4, 4 }, { 7, 5 }, { 64, 64 },
    { 65, 130 }, { 131, 67 } };

class GraphicsTurns : public ::testing::TestWithParam<TurnCase> { };

TEST_P(GraphicsTurns, EveryPixelLandsWhereTheTurnSendsIt)
{
    const TurnCase& c = GetParam();
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const auto source = noise(size.w, size.h, unsigned(size.w * 1000 + size.h));
        const auto result = turned(*source, c.turn);
        ASSERT_EQ(result->PixelFormat(), pf32bit);
        // Checked before the pixels, since the loops below run over the result's own size and
        // would accept a result that is too small.
        ASSERT_EQ(result->Width(), swapsSides(c.turn) ? size.h : size.w);
        ASSERT_EQ(result->Height(), swapsSides(c.turn) ? size.w : size.h);
        for (int y = 0; y < result->Height(); ++y)
            for (int x = 0; x < result->Width(); ++x) {
                const TPoint p = c.from(x, y, size.w, size.h);
                ASSERT_EQ(WordAt(*result, x, y), WordAt(*source, p.X, p.Y)) << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, GraphicsTurns, ::testing::ValuesIn(turnCases),
    [](const auto& info) { return std::string(info.param.name); });

// Source (x, y) goes to (y, x) and back, and the two subtractions of a transverse cancel in the
// same way. The intermediate picture is 33 x 70, so both passes meet sides that are not whole
// blocks.
TEST(GraphicsTurnsComposed, MirrorsAcrossADiagonalTwiceAreIdentity)
{
    const auto source = noise(70, 33, 7);
    for (const PixelTurn turn : { PixelTurn::Transpose, PixelTurn::Transverse })
        EXPECT_TRUE(SameWords(*turned(*turned(*source, turn), turn), *source));
}

TEST(GraphicsTurnsComposed, TransposeThenMirrorIsAQuarterTurn)
{
    const auto source = noise(70, 33, 8);
    // Mirroring reads transposed pixel (h - 1 - x, y), which came from source (y, h - 1 - x), just
    // what the clockwise turn shows at (x, y). Mirroring top to bottom gives (w - 1 - y, x)
    // instead, the anticlockwise turn.
    EXPECT_TRUE(
        SameWords(*turned(*turned(*source, PixelTurn::Transpose), PixelTurn::MirrorLeftRight),
            *turned(*source, PixelTurn::TurnClockwise)));
    EXPECT_TRUE(
        SameWords(*turned(*turned(*source, PixelTurn::Transpose), PixelTurn::MirrorTopBottom),
            *turned(*source, PixelTurn::TurnAnticlockwise)));
}

TEST(GraphicsTurnsComposed, TurningAcrossLeavesTheSourceAsItWas)
{
    const auto source = noise(9, 5, 9);
    const auto copy = copyOf(*source);
    // The result is dropped on purpose: only the source matters here, compared word for word with
    // a copy taken before the call.
    turnedAcross(*source, PixelTurn::Transverse);
    EXPECT_TRUE(SameWords(*source, *copy));
}

} // namespace
