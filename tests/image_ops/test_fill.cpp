// SPDX-License-Identifier: GPL-3.0-or-later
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

// Gives the word for one art character as alpha, red, green, blue from the top byte down. Anything
// not listed, '.' included, falls through to opaque white, so a mistyped character becomes
// background without complaint.
std::uint32_t artWord(char c)
{
    switch (c) {
    case '#':
        return 0xFF000000u;
    case 'o':
        return 0xFFFF8000u;
    case 'F':
        // The same colour as kFill in the bitmap's byte order. TColor keeps red in the low byte,
        // so 0x00336699 has red 99, and the word 0xFF996633 has that 99 in byte two. Change the
        // two together.
        return 0xFF996633u;
    default:
        return 0xFFFFFFFFu;
    }
}

// Turns rows of characters into a bitmap, one pixel per character. The first row sets the width,
// so the art needs at least one row and no later row may be shorter than the first.
std::unique_ptr<TBitmap> fromArt(const std::vector<std::string>& art)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(int(art[0].size()), int(art.size()));
    for (int y = 0; y < bmp->Height(); ++y)
        for (int x = 0; x < bmp->Width(); ++x)
            SetWordAt(*bmp, x, y, artWord(art[std::size_t(y)][std::size_t(x)]));
    return bmp;
}

// One drawn fill. Both pictures must have the same size, and the seed is given as column, then
// row. An 'F' in the second picture must stand for a painted pixel, because the expected bounds
// are taken from those letters.
struct ArtCase {
    const char* name;
    TPoint seed;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure, in
// place of the raw bytes of the struct.
void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.name; }

// The smallest rectangle holding every pixel for which `in` is true; empty when there is none.
template <typename In> TRect boundsOf(int w, int h, In in)
{
    TRect r;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!in(x, y))
                continue;
            // The first hit replaces the empty rectangle outright. Taking a minimum with the
            // corners of an empty rectangle would let its starting values into the result.
            if (r.IsEmpty())
                r = TRect { x, y, x + 1, y + 1 };
            // Right and bottom are exclusive, hence the added 1: a single hit at (3, 2) gives { 3,
            // 2, 4, 3 }, which has a width and height of 1.
            r = TRect { std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                std::max(r.Bottom, y + 1) };
        }
    return r;
}

class ArtFill : public ::testing::TestWithParam<ArtCase> { };

// Checks the three results of a fill against the drawing: the words, the modified flag and the
// returned rectangle. Tolerance 0 means that a pixel must have the seed's exact colour to be
// painted.
TEST_P(ArtFill, FillsExactlyTheConnectedRegionAndReportsItsBounds)
{
    const ArtCase& c = GetParam();
    auto bmp = fromArt(c.before);
    const TRect painted = DolguUygula(*bmp, c.seed.X, c.seed.Y, kFill, 0);
    EXPECT_TRUE(SameWords(*bmp, *fromArt(c.after)));
    EXPECT_TRUE(bmp->Modified());
    // The expected rectangle comes from the letters and not from the bitmap, so a fill that paints
    // the right pixels but reports wrong bounds still fails.
    const TRect expected = boundsOf(bmp->Width(), bmp->Height(),
        [&](int x, int y) { return c.after[std::size_t(y)][std::size_t(x)] == 'F'; });
    EXPECT_EQ(painted, expected);
}

// Each shape puts a different demand on the fill. In the diagonal case (2, 0) and (3, 1) are both
// white but touch only at a corner, so the fill must stay on its side. The arms of each U meet in
// a single row, so a fill starting in one arm has to turn round to climb the other. In the spiral
// the way in runs right, down, left, up, then right again along row 2 before it winds to the
// middle.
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
    // With 24 bits a needless conversion shows up as a changed pixel format, which the loop checks
    // after each seed.
    bmp->SetPixelFormat(pf24bit);
    // Each seed lies one step past a different edge of the 3 by 2 image. X = 3 and Y = 2 equal the
    // width and height, so they catch a bound tested with > where >= is needed.
    for (TPoint seed : { TPoint { -1, 0 }, TPoint { 3, 0 }, TPoint { 0, 2 }, TPoint { 0, -1 } }) {
        EXPECT_TRUE(DolguUygula(*bmp, seed.X, seed.Y, kFill, 0).IsEmpty());
        EXPECT_FALSE(bmp->Modified()) << seed.X << "," << seed.Y;
        EXPECT_EQ(bmp->PixelFormat(), pf24bit) << "not even converted";
    }
    // Back to four bytes per pixel, so that the words can be compared with those of a fresh
    // picture.
    bmp->SetPixelFormat(pf32bit);
    EXPECT_TRUE(SameWords(*bmp, *fromArt({ "...", "..." })));
}

// At tolerance 0 a seed that already has the fill colour leaves nothing to paint. The test at
// tolerance 1 further down shows the opposite outcome for the same colour.
TEST(DolguUygula, SeedAlreadyTheFillColourIsANoOpWhateverItsAlpha)
{
    auto bmp = fromArt({ "FF.", "F#." });
    SetWordAt(*bmp, 0, 0, 0x00996633u); // fill colour with alpha 0
    SetWordAt(*bmp, 1, 0, 0x40996633u);
    // The comparison needs a copy taken after the two alpha edits. A new picture from the art
    // would have opaque alpha there and could not show that the odd values survive.
    const auto before = BitmapKopya(*bmp);
    EXPECT_TRUE(DolguUygula(*bmp, 0, 0, kFill, 0).IsEmpty());
    EXPECT_FALSE(bmp->Modified());
    EXPECT_TRUE(SameWords(*bmp, *before));
}

TEST(DolguUygula, WhiteImageBecomesBlackFromAnySeed)
{
    for (TPoint seed : { TPoint { 0, 0 }, TPoint { 6, 4 }, TPoint { 3, 2 }, TPoint { 0, 4 } }) {
        auto bmp = BosBitmap(7, 5, clWhite);
        // Row 1 keeps its white colour but loses its alpha. If alpha counted in the match, this
        // row would be a barrier: the seed at (0, 0) lies above it and the other three below, so
        // each fill has to cross it to reach the whole image.
        for (int x = 0; x < 7; ++x)
            SetWordAt(*bmp, x, 1, 0x00FFFFFFu); // alpha is not compared
        DolguUygula(*bmp, seed.X, seed.Y, clBlack, 0);
        // The full word is checked, so the pixels of row 1 must also have gained an opaque alpha.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(WordAt(*bmp, x, y), 0xFF000000u) << x << "," << y;
    }
}

// The smallest image, where the seed has no neighbours at all. It also shows that a fill that does
// paint turns a 24-bit bitmap into a 32-bit one, unlike a seed outside the image.
TEST(DolguUygula, OnePixelImage)
{
    auto bmp = BitmapFromRows({ { 0x123456 } });
    bmp->SetPixelFormat(pf24bit);
    DolguUygula(*bmp, 0, 0, clRed, 0);
    EXPECT_EQ(bmp->PixelFormat(), pf32bit);
    EXPECT_EQ(WordAt(*bmp, 0, 0), 0xFFFF0000u);
    EXPECT_TRUE(bmp->Modified());
}

// One neighbour colour tried against a fixed seed colour, and whether the fill should take it.
struct ToleranceCase {
    const char* name;
    std::uint32_t neighbour; // $RRGGBB beside a seed of red 100, green 50, blue 200
    bool filled;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

class Tolerance : public ::testing::TestWithParam<ToleranceCase> { };

TEST_P(Tolerance, EachChannelWithinTenMatches)
{
    // The left pixel is the seed: 0x6432C8 is red 100, green 50, blue 200. The right pixel is its
    // only neighbour, so its colour afterwards tells whether it matched.
    auto bmp = BitmapFromRows({ { 0x6432C8, GetParam().neighbour } });
    DolguUygula(*bmp, 0, 0, clBlack, 10);
    EXPECT_EQ(RgbAt(*bmp, 0, 0), 0u);
    // A rejected neighbour must keep its own colour, not merely differ from black.
    EXPECT_EQ(RgbAt(*bmp, 1, 0), GetParam().filled ? 0u : GetParam().neighbour);
}

// The pairs sit on both sides of the limit: red 0x6E is 110, a difference of 10, and is filled,
// while 0x6F is 111, a difference of 11, and is not. The last case is 110, 40, 210, off by 10 in
// each channel. Its differences add up to 30, so it passes only if the channels are judged one by
// one.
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
    // Red 0x70 is 112, which is 12 from the seed's 100 and so outside the tolerance, although it
    // is just 6 from the 106 beside it. A fill that compared each pixel with its neighbour would
    // run on to the end of the row.
    EXPECT_EQ(RgbAt(*bmp, 2, 0), 0x700000u);
}

// With a tolerance above 0 a seed of the fill colour does not end the fill early. The colours stay
// as they were, so the alpha byte is what shows which pixels were painted.
TEST(DolguUygula, ToleranceWithSameColourStillRunsAndSetsAlpha)
{
    auto bmp = fromArt({ "FF#", "F#F" });
    // Clears the alpha of all six pixels. Afterwards a painted pixel has alpha FF and an untouched
    // one still has 0.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            SetWordAt(*bmp, x, y, WordAt(*bmp, x, y) & 0x00FFFFFFu);
    DolguUygula(*bmp, 0, 0, kFill, 1);
    EXPECT_TRUE(bmp->Modified());
    EXPECT_EQ(WordAt(*bmp, 0, 0), 0xFF996633u);
    EXPECT_EQ(WordAt(*bmp, 1, 0), 0xFF996633u);
    EXPECT_EQ(WordAt(*bmp, 0, 1), 0xFF996633u);
    // This pixel has the fill colour too, but it meets the painted (1, 0) only at a corner, and
    // both pixels beside it are black.
    EXPECT_EQ(WordAt(*bmp, 2, 1), 0x00996633u) << "not connected";
    EXPECT_EQ(WordAt(*bmp, 2, 0), 0x00000000u);
}

// The 4-connected component found the plain way, breadth first.
std::vector<bool> referenceRegion(const TBitmap& bmp, int sx, int sy, int tolerance)
{
    const int w = bmp.Width();
    const int h = bmp.Height();
    // The seed's colour is read once and each candidate is compared with it, never with the pixel
    // it was reached from.
    const std::uint32_t t = WordAt(bmp, sx, sy);
    // Tells whether a pixel is within the tolerance of the seed in blue, green and red, at shifts
    // 0, 8 and 16. Alpha, at shift 24, is left out. The bytes become int before the subtraction,
    // since unsigned values would wrap when the pixel is the darker one.
    const auto close = [&](int x, int y) {
        const std::uint32_t p = WordAt(bmp, x, y);
        for (int shift : { 0, 8, 16 })
            if (std::abs(int((p >> shift) & 0xFF) - int((t >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    };
    std::vector<bool> in(std::size_t(w) * std::size_t(h));
    std::queue<TPoint> queue;
    // The seed is marked without a test, so the region has at least one pixel. The caller must
    // therefore pass a seed inside the image and a tolerance of 0 or more; with a negative one
    // this would disagree with the fill.
    in[std::size_t(sy) * w + sx] = true;
    queue.push({ sx, sy });
    while (!queue.empty()) {
        const TPoint p = queue.front();
        queue.pop();
        for (TPoint n : { TPoint { p.X - 1, p.Y }, TPoint { p.X + 1, p.Y }, TPoint { p.X, p.Y - 1 },
                 TPoint { p.X, p.Y + 1 } }) {
            // The bounds come first because the later tests index the array and read the pixel,
            // which is valid only inside the image.
            if (n.X < 0 || n.Y < 0 || n.X >= w || n.Y >= h || in[std::size_t(n.Y) * w + n.X]
                || !close(n.X, n.Y))
                continue;
            // Marked when queued, not when taken out. Otherwise a pixel with several neighbours in
            // the region could be queued once for each of them.
            in[std::size_t(n.Y) * w + n.X] = true;
            queue.push(n);
        }
    }
    return in;
}

TEST(DolguUygula, RandomMazesMatchTheConnectedComponent)
{
    // The rounds step through these in turn, so each is used ten times. Channels differ by at most
    // 255, so at 255 the whole image matches, and 300 checks that a value beyond the byte range
    // does the same.
    const int tolerances[] = { 0, 1, 3, 10, 255, 300 };
    // A fixed seed repeats the same draws on each run, so a failing round can be found again by
    // its number.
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
                // Draws the dark family about twice in three, so both families form patches of
                // varied shape.
                const std::uint32_t base = rng() % 3 ? 0x00404040u : 0x00C0C0C0u;
                // Blue and green get 0 to 3 and red gets 0 to 11. No channel overflows into the
                // next: the largest is 0xC0 + 11 = 0xCB. The families stay at least 117 apart in
                // each channel, so tolerances up to 10 never join them, while inside a family the
                // red steps can still break a region up.
                const std::uint32_t jitter = (rng() % 4) | (rng() % 4) << 8 | (rng() % 12) << 16;
                SetWordAt(*bmp, x, y, (rng() & 0xFF000000u) | (base + jitter));
            }
        const int sx = int(rng() % unsigned(w));
        const int sy = int(rng() % unsigned(h));
        // The region and the copy must both be taken before the fill, which overwrites the colours
        // they depend on.
        const auto region = referenceRegion(*bmp, sx, sy, tolerance);
        const auto before = BitmapKopya(*bmp);
        // Red at full strength does not occur in these images, where red stops at 0xCB, so no
        // round can end as a fill with the seed's own colour.
        const TRect painted = DolguUygula(*bmp, sx, sy, clRed, tolerance);
        ASSERT_EQ(painted,
            boundsOf(w, h, [&](int x, int y) { return bool(region[std::size_t(y) * w + x]); }))
            << "round " << round;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pixels outside the region are compared as whole words, so their random alpha
                // must survive as well.
                const std::uint32_t expected
                    = region[std::size_t(y) * w + x] ? 0xFFFF0000u : WordAt(*before, x, y);
                ASSERT_EQ(WordAt(*bmp, x, y), expected) << "round " << round << " tolerance "
                                                        << tolerance << " pixel " << x << "," << y;
            }
    }
}

// Corridors one pixel wide carved by a random depth-first walk over the odd cells, then a few
// walls knocked out so that corridors also meet in loops. Images too thin for cells get random
// walls instead. Each channel of every pixel is jittered by up to `jitter`.
std::unique_ptr<TBitmap> mazeBitmap(
    int w, int h, std::uint32_t wall, std::uint32_t corridor, int jitter, unsigned seed)
{
    std::mt19937 rng(seed);
    // One byte per pixel, 0 for wall. Bytes are used because the helper below returns a reference
    // to an element, which a vector of bool could not give as a plain reference.
    std::vector<std::uint8_t> open(std::size_t(w) * std::size_t(h));
    const auto at = [&](int x, int y) -> std::uint8_t& {
        return open[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };
    // Cell (i, j) sits at pixel (2i + 1, 2j + 1), with room for a wall between cells. A width of
    // 17 gives 8 cells at columns 1 to 15, leaving columns 0 and 16 as the border.
    const int cw = (w - 1) / 2;
    const int ch = (h - 1) / 2;
    // A side of 1 or 2 leaves no cells, so about two pixels in three are opened at random.
    if (cw < 1 || ch < 1) {
        for (std::size_t i = 0; i < open.size(); ++i)
            open[i] = rng() % 3 != 0;
    } else {
        // The walk keeps its own stack of cells, so a large maze does not need deep recursion. An
        // open cell also counts as visited.
        std::vector<TPoint> path { TPoint { 0, 0 } };
        at(1, 1) = 1;
        while (!path.empty()) {
            const TPoint c = path.back();
            std::vector<TPoint> next;
            for (TPoint d :
                { TPoint { -1, 0 }, TPoint { 1, 0 }, TPoint { 0, -1 }, TPoint { 0, 1 } }) {
                const TPoint n { c.X + d.X, c.Y + d.Y };
                if (n.X >= 0 && n.Y >= 0 && n.X < cw && n.Y < ch && !at(2 * n.X + 1, 2 * n.Y + 1))
                    next.push_back(n);
            }
            // At a dead end the walk steps back one cell. It ends when the start itself has been
            // taken off, and by then each cell has been reached.
            if (next.empty()) {
                path.pop_back();
                continue;
            }
            const TPoint n = next[rng() % next.size()];
            // Opens the wall pixel between the two cells, halfway between 2c + 1 and 2n + 1. From
            // cell (0, 0) to (1, 0) that is pixel (2, 1), between (1, 1) and (3, 1).
            at(c.X + n.X + 1, c.Y + n.Y + 1) = 1;
            at(2 * n.X + 1, 2 * n.Y + 1) = 1;
            path.push_back(n);
        }
        // The walk alone leaves exactly one route between two cells; these openings can add loops.
        // Coordinates run from 1 to the side less 2, so the border stays solid. A 17 by 13 maze
        // gets 221 / 40 = 5 tries, some of which may hit a pixel already open.
        for (int k = 0; k < w * h / 40; ++k)
            at(1 + int(rng() % unsigned(w - 2)), 1 + int(rng() % unsigned(h - 2))) = 1;
    }
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t word = at(x, y) ? corridor : wall;
            // Jitter only lowers a channel, and only one at least as large as the jitter, so no
            // subtraction borrows from the channel above. Corridors of 0xE0 with a jitter of 3 end
            // up between 0xDD and 0xE0.
            for (int shift : { 0, 8, 16 })
                if (jitter > 0 && ((word >> shift) & 0xFF) >= std::uint32_t(jitter))
                    word -= std::uint32_t(rng() % unsigned(jitter + 1)) << shift;
            SetWordAt(*bmp, x, y, word);
        }
    return bmp;
}

// One maze size with its seed and colours. From 3 by 3 upwards (1, 1) is an open cell and the
// corners are wall, so the seed chooses which of the two gets filled.
struct MazeCase {
    const char* name;
    int w, h;
    TPoint seed;
    int jitter; // per channel, below the corridor and wall colours
    int tolerance;
    TColor fill;
};

void PrintTo(const MazeCase& c, std::ostream* os) { *os << c.name; }

class MazeFill : public ::testing::TestWithParam<MazeCase> { };

// Whatever order the fill takes its runs in, it paints exactly the 4-connected component found
// the plain way, and nothing else.
TEST_P(MazeFill, PaintsTheConnectedComponent)
{
    const MazeCase& c = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        auto bmp = mazeBitmap(c.w, c.h, 0xFF303030u, 0xFFE0E0E0u, c.jitter, seed);
        // Computed from the untouched maze, since the fill may paint a colour that would itself
        // pass the tolerance.
        const auto region = referenceRegion(*bmp, c.seed.X, c.seed.Y, c.tolerance);
        const auto before = BitmapKopya(*bmp);
        DolguUygula(*bmp, c.seed.X, c.seed.Y, c.fill, c.tolerance);
        const std::uint32_t fill = BGRARenk(c.fill);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool in = region[std::size_t(y) * c.w + x];
                ASSERT_EQ(WordAt(*bmp, x, y), in ? fill : WordAt(*before, x, y))
                    << "maze " << seed << " pixel " << x << "," << y;
            }
    }
}

// In the last two cases the fill is 0xD8 per channel, at most 8 below the corridors and well
// within 40. Painted pixels look like unpainted ones, so the fill cannot tell from colour alone
// where it has been. With jitter 3, a tolerance of 3 spans the whole corridor range whatever the
// seed's value, while 0 stops at the first different shade.
INSTANTIATE_TEST_SUITE_P(Table, MazeFill,
    ::testing::Values(MazeCase { "one_pixel", 1, 1, { 0, 0 }, 0, 0, clRed },
        MazeCase { "one_column", 1, 57, { 0, 20 }, 0, 0, clRed },
        MazeCase { "one_row", 61, 1, { 30, 0 }, 0, 0, clRed },
        MazeCase { "corridors_17x13", 17, 13, { 1, 1 }, 0, 0, clRed },
        MazeCase { "walls_17x13", 17, 13, { 0, 0 }, 0, 0, clRed },
        MazeCase { "corridors_257x3", 257, 3, { 1, 1 }, 0, 0, clRed },
        MazeCase { "corridors_3x257", 3, 257, { 1, 1 }, 0, 0, clRed },
        MazeCase { "corridors_401x301", 401, 301, { 1, 1 }, 0, 0, clRed },
        MazeCase { "walls_401x301", 401, 301, { 400, 300 }, 0, 0, clBlack },
        // Jittered colours: only a tolerance holds a corridor together.
        MazeCase { "jittered_tolerance_0", 201, 151, { 1, 1 }, 3, 0, clRed },
        MazeCase { "jittered_tolerance_3", 201, 151, { 1, 1 }, 3, 3, clRed },
        // A fill colour within the tolerance of the corridors: painted pixels still match.
        MazeCase { "fill_within_tolerance", 201, 151, { 1, 1 }, 3, 40, TColor(0x00D8D8D8) },
        MazeCase { "fill_within_tolerance_257x3", 257, 3, { 1, 1 }, 2, 40, TColor(0x00D8D8D8) }),
    [](const auto& info) { return std::string(info.param.name); });

// Even a difference of 0 is greater than -1, so the seed does not match itself and the result is
// an empty rectangle.
TEST(DolguUygula, NegativeTolerancePaintsNothing)
{
    auto bmp = fromArt({ "...", "..." });
    EXPECT_TRUE(DolguUygula(*bmp, 1, 1, kFill, -1).IsEmpty());
    EXPECT_TRUE(SameWords(*bmp, *fromArt({ "...", "..." })));
}

// The largest image the editor allows, one colour: the fill must not recurse or grow its stack
// with the region.
TEST(DolguUygula, LargestSingleColourImage)
{
    const int side = 16000;
    // At four bytes a pixel this bitmap alone takes 1,024,000,000 bytes, so the test needs about a
    // gigabyte of free memory.
    auto bmp = BosBitmap(side, side, clWhite);
    EXPECT_EQ(DolguUygula(*bmp, side / 2, side / 3, clBlack, 0), (TRect { 0, 0, side, side }));
    EXPECT_TRUE(bmp->Modified());
    // One finished row to compare whole rows with, alpha included. This is far quicker than
    // reading 256 million pixels one at a time, and the first bad row ends the test.
    const std::vector<std::uint32_t> black(side, 0xFF000000u);
    for (int y = 0; y < side; ++y)
        if (std::memcmp(bmp->ScanLine(y), black.data(), side * 4) != 0)
            FAIL() << "row " << y << " not filled";
}

} // namespace
