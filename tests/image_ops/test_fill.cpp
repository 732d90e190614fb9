// Flood fill: seeds, no-op cases, connectivity, tolerance, and a huge single-colour image.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"

#include <cstring>
#include <queue>
#include <random>
#include <vector>

namespace {

// '.' white, '#' black, 'o' orange; after a fill 'F' stands for the fill colour.
constexpr TColor kFill = TColor(0x00336699); // red 99, green 66, blue 33

std::uint32_t artWord(char c)
{
    switch (c) {
    case '#':
        return 0xFF000000u;
    case 'o':
        return 0xFFFF8000u;
    case 'F':
        return 0xFF996633u;
    default:
        return 0xFFFFFFFFu;
    }
}

std::unique_ptr<TBitmap> fromArt(const std::vector<std::string>& art)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(int(art[0].size()), int(art.size()));
    for (int y = 0; y < bmp->Height(); ++y)
        for (int x = 0; x < bmp->Width(); ++x)
            SetWordAt(*bmp, x, y, artWord(art[std::size_t(y)][std::size_t(x)]));
    return bmp;
}

::testing::AssertionResult sameWords(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (WordAt(a, x, y) != WordAt(b, x, y))
                return ::testing::AssertionFailure()
                    << "pixel " << x << "," << y << ": " << std::hex << WordAt(a, x, y) << " vs "
                    << WordAt(b, x, y);
    return ::testing::AssertionSuccess();
}

struct ArtCase {
    const char* name;
    TPoint seed;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.name; }

// The smallest rectangle holding every pixel for which `in` is true; empty when there is none.
template <typename In> TRect boundsOf(int w, int h, In in)
{
    TRect r;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!in(x, y))
                continue;
            if (r.IsEmpty())
                r = TRect { x, y, x + 1, y + 1 };
            r = TRect { std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                std::max(r.Bottom, y + 1) };
        }
    return r;
}

class ArtFill : public ::testing::TestWithParam<ArtCase> { };

TEST_P(ArtFill, FillsExactlyTheConnectedRegionAndReportsItsBounds)
{
    const ArtCase& c = GetParam();
    auto bmp = fromArt(c.before);
    const TRect painted = DolguUygula(*bmp, c.seed.X, c.seed.Y, kFill, 0);
    EXPECT_TRUE(sameWords(*bmp, *fromArt(c.after)));
    EXPECT_TRUE(bmp->Modified());
    const TRect expected = boundsOf(bmp->Width(), bmp->Height(),
        [&](int x, int y) { return c.after[std::size_t(y)][std::size_t(x)] == 'F'; });
    EXPECT_EQ(painted, expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ArtFill,
    ::testing::Values(ArtCase { "closed_outline_stops_the_fill", { 2, 2 },
                          { ".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......." },
                          { ".......", ".#####.", ".#FFF#.", ".#FFF#.", ".#####.", "......." } },
        ArtCase { "outside_of_the_outline", { 0, 0 },
            { ".......", ".#####.", ".#...#.", ".#####.", "......." },
            { "FFFFFFF", "F#####F", "F#...#F", "F#####F", "FFFFFFF" } },
        ArtCase { "diagonal_gap_does_not_leak", { 1, 1 },
            { "...#....", "..#.....", ".#......", "#......." },
            { "FFF#....", "FF#.....", "F#......", "#......." } },
        ArtCase { "u_shape_from_left_column", { 1, 0 },
            { "#.#.#", "#.#.#", "#.#.#", "#...#", "#####" },
            { "#F#F#", "#F#F#", "#F#F#", "#FFF#", "#####" } },
        ArtCase { "u_shape_from_right_column", { 3, 0 },
            { "#.#.#", "#.#.#", "#.#.#", "#...#", "#####" },
            { "#F#F#", "#F#F#", "#F#F#", "#FFF#", "#####" } },
        ArtCase { "upside_down_u_from_left_column", { 1, 4 },
            { "#####", "#...#", "#.#.#", "#.#.#", "#.#.#" },
            { "#####", "#FFF#", "#F#F#", "#F#F#", "#F#F#" } },
        ArtCase { "spiral_needs_runs_pushed_both_ways", { 0, 0 },
            { ".........", "########.", ".......#.", ".#####.#.", ".#...#.#.", ".#.###.#.",
                ".#.....#.", ".#######.", "........." },
            { "FFFFFFFFF", "########F", "FFFFFFF#F", "F#####F#F", "F#FFF#F#F", "F#F###F#F",
                "F#FFFFF#F", "F#######F", "FFFFFFFFF" } },
        ArtCase { "other_colours_untouched", { 0, 1 }, { "o.o", "...", "#o#" },
            { "oFo", "FFF", "#o#" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DolguUygula, SeedOutsideChangesNothing)
{
    auto bmp = fromArt({ "...", "..." });
    bmp->SetPixelFormat(pf24bit);
    for (TPoint seed : { TPoint { -1, 0 }, TPoint { 3, 0 }, TPoint { 0, 2 }, TPoint { 0, -1 } }) {
        EXPECT_TRUE(DolguUygula(*bmp, seed.X, seed.Y, kFill, 0).IsEmpty());
        EXPECT_FALSE(bmp->Modified()) << seed.X << "," << seed.Y;
        EXPECT_EQ(bmp->PixelFormat(), pf24bit) << "not even converted";
    }
    bmp->SetPixelFormat(pf32bit);
    EXPECT_TRUE(sameWords(*bmp, *fromArt({ "...", "..." })));
}

TEST(DolguUygula, SeedAlreadyTheFillColourIsANoOpWhateverItsAlpha)
{
    auto bmp = fromArt({ "FF.", "F#." });
    SetWordAt(*bmp, 0, 0, 0x00996633u); // fill colour with alpha 0
    SetWordAt(*bmp, 1, 0, 0x40996633u);
    const auto before = BitmapKopya(*bmp);
    EXPECT_TRUE(DolguUygula(*bmp, 0, 0, kFill, 0).IsEmpty());
    EXPECT_FALSE(bmp->Modified());
    EXPECT_TRUE(sameWords(*bmp, *before));
}

TEST(DolguUygula, WhiteImageBecomesBlackFromAnySeed)
{
    for (TPoint seed : { TPoint { 0, 0 }, TPoint { 6, 4 }, TPoint { 3, 2 }, TPoint { 0, 4 } }) {
        auto bmp = BosBitmap(7, 5, clWhite);
        for (int x = 0; x < 7; ++x)
            SetWordAt(*bmp, x, 1, 0x00FFFFFFu); // alpha is not compared
        DolguUygula(*bmp, seed.X, seed.Y, clBlack, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(WordAt(*bmp, x, y), 0xFF000000u) << x << "," << y;
    }
}

TEST(DolguUygula, OnePixelImage)
{
    auto bmp = BitmapFromRows({ { 0x123456 } });
    bmp->SetPixelFormat(pf24bit);
    DolguUygula(*bmp, 0, 0, clRed, 0);
    EXPECT_EQ(bmp->PixelFormat(), pf32bit);
    EXPECT_EQ(WordAt(*bmp, 0, 0), 0xFFFF0000u);
    EXPECT_TRUE(bmp->Modified());
}

struct ToleranceCase {
    const char* name;
    std::uint32_t neighbour; // $RRGGBB beside a seed of red 100, green 50, blue 200
    bool filled;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

class Tolerance : public ::testing::TestWithParam<ToleranceCase> { };

TEST_P(Tolerance, EachChannelWithinTenMatches)
{
    auto bmp = BitmapFromRows({ { 0x6432C8, GetParam().neighbour } });
    DolguUygula(*bmp, 0, 0, clBlack, 10);
    EXPECT_EQ(RgbAt(*bmp, 0, 0), 0u);
    EXPECT_EQ(RgbAt(*bmp, 1, 0), GetParam().filled ? 0u : GetParam().neighbour);
}

INSTANTIATE_TEST_SUITE_P(Table, Tolerance,
    ::testing::Values(ToleranceCase { "red_110_filled", 0x6E32C8, true },
        ToleranceCase { "red_111_not", 0x6F32C8, false },
        ToleranceCase { "red_90_filled", 0x5A32C8, true },
        ToleranceCase { "red_89_not", 0x5932C8, false },
        ToleranceCase { "green_60_filled", 0x643CC8, true },
        ToleranceCase { "green_39_not", 0x6427C8, false },
        ToleranceCase { "blue_210_filled", 0x6432D2, true },
        ToleranceCase { "blue_211_not", 0x6432D3, false },
        ToleranceCase { "all_three_at_ten_filled", 0x6E28D2, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DolguUygula, ComparesWithTheColoursBeforeTheFill)
{
    // A gradient in steps of 6: with tolerance 10 only the seed's direct neighbours in colour
    // match, even though each painted pixel is close to the next one.
    auto bmp = BitmapFromRows({ { 0x640000, 0x6A0000, 0x700000, 0x760000 } });
    DolguUygula(*bmp, 0, 0, clBlack, 10);
    EXPECT_EQ(RgbAt(*bmp, 1, 0), 0u);
    EXPECT_EQ(RgbAt(*bmp, 2, 0), 0x700000u);
}

TEST(DolguUygula, ToleranceWithSameColourStillRunsAndSetsAlpha)
{
    auto bmp = fromArt({ "FF#", "F#F" });
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            SetWordAt(*bmp, x, y, WordAt(*bmp, x, y) & 0x00FFFFFFu);
    DolguUygula(*bmp, 0, 0, kFill, 1);
    EXPECT_TRUE(bmp->Modified());
    EXPECT_EQ(WordAt(*bmp, 0, 0), 0xFF996633u);
    EXPECT_EQ(WordAt(*bmp, 1, 0), 0xFF996633u);
    EXPECT_EQ(WordAt(*bmp, 0, 1), 0xFF996633u);
    EXPECT_EQ(WordAt(*bmp, 2, 1), 0x00996633u) << "not connected";
    EXPECT_EQ(WordAt(*bmp, 2, 0), 0x00000000u);
}

// The 4-connected component found the plain way, breadth first.
std::vector<bool> referenceRegion(const TBitmap& bmp, int sx, int sy, int tolerance)
{
    const int w = bmp.Width();
    const int h = bmp.Height();
    const std::uint32_t t = WordAt(bmp, sx, sy);
    const auto close = [&](int x, int y) {
        const std::uint32_t p = WordAt(bmp, x, y);
        for (int shift : { 0, 8, 16 })
            if (std::abs(int((p >> shift) & 0xFF) - int((t >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    };
    std::vector<bool> in(std::size_t(w) * std::size_t(h));
    std::queue<TPoint> queue;
    in[std::size_t(sy) * w + sx] = true;
    queue.push({ sx, sy });
    while (!queue.empty()) {
        const TPoint p = queue.front();
        queue.pop();
        for (TPoint n : { TPoint { p.X - 1, p.Y }, TPoint { p.X + 1, p.Y }, TPoint { p.X, p.Y - 1 },
                 TPoint { p.X, p.Y + 1 } }) {
            if (n.X < 0 || n.Y < 0 || n.X >= w || n.Y >= h || in[std::size_t(n.Y) * w + n.X]
                || !close(n.X, n.Y))
                continue;
            in[std::size_t(n.Y) * w + n.X] = true;
            queue.push(n);
        }
    }
    return in;
}

TEST(DolguUygula, RandomMazesMatchTheConnectedComponent)
{
    const int tolerances[] = { 0, 1, 3, 10, 255, 300 };
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(rng() % 150);
        const int h = 1 + int(rng() % 40);
        const int tolerance = tolerances[std::size_t(round) % std::size(tolerances)];
        auto bmp = std::make_unique<TBitmap>();
        bmp->SetSize(w, h);
        // Two colour families, each channel a few steps apart inside a family, any alpha.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t base = rng() % 3 ? 0x00404040u : 0x00C0C0C0u;
                const std::uint32_t jitter = (rng() % 4) | (rng() % 4) << 8 | (rng() % 12) << 16;
                SetWordAt(*bmp, x, y, (rng() & 0xFF000000u) | (base + jitter));
            }
        const int sx = int(rng() % unsigned(w));
        const int sy = int(rng() % unsigned(h));
        const auto region = referenceRegion(*bmp, sx, sy, tolerance);
        const auto before = BitmapKopya(*bmp);
        const TRect painted = DolguUygula(*bmp, sx, sy, clRed, tolerance);
        ASSERT_EQ(painted,
            boundsOf(w, h, [&](int x, int y) { return bool(region[std::size_t(y) * w + x]); }))
            << "round " << round;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t expected
                    = region[std::size_t(y) * w + x] ? 0xFFFF0000u : WordAt(*before, x, y);
                ASSERT_EQ(WordAt(*bmp, x, y), expected) << "round " << round << " tolerance "
                                                        << tolerance << " pixel " << x << "," << y;
            }
    }
}

TEST(DolguUygula, NegativeTolerancePaintsNothing)
{
    auto bmp = fromArt({ "...", "..." });
    EXPECT_TRUE(DolguUygula(*bmp, 1, 1, kFill, -1).IsEmpty());
    EXPECT_TRUE(sameWords(*bmp, *fromArt({ "...", "..." })));
}

// The largest image the editor allows, one colour: the fill must not recurse or grow its stack
// with the region.
TEST(DolguUygula, LargestSingleColourImage)
{
    const int side = 16000;
    auto bmp = BosBitmap(side, side, clWhite);
    EXPECT_EQ(DolguUygula(*bmp, side / 2, side / 3, clBlack, 0), (TRect { 0, 0, side, side }));
    EXPECT_TRUE(bmp->Modified());
    const std::vector<std::uint32_t> black(side, 0xFF000000u);
    for (int y = 0; y < side; ++y)
        if (std::memcmp(bmp->ScanLine(y), black.data(), side * 4) != 0)
            FAIL() << "row " << y << " not filled";
}

} // namespace
