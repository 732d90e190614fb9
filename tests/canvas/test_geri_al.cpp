// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo through the canvas give back exactly the picture before and after every kind of
// step, every 32-bit word of it: strokes, shapes, fills, text, lifts, pastes and deletes (which
// keep what they changed) mixed with colour changes, turns, resizes, crops and a paste that grows
// the picture (which keep the whole picture); at the thirty-step limit and within a byte budget.
// Thirty fills of a picture all stay undoable within a budget of six pictures, a fill on a large
// picture paints what the plain fill paints, and an undo that exchanges as many pixels as a large
// picture holds shows the wait cursor.
#include "canvas_fixture.h"

#include "platform_clipboard.h"
#include "platform_wait_cursor.h"
#include "scripted_dialogs.h"

#include <functional>
#include <vector>

namespace {

// A picture of 2 x 2 tiles, the second ones cut: a pattern of words above, white of every alpha
// below, where a fill finds a large region and its undo must put the alpha back.
std::unique_ptr<TBitmap> startPicture()
{
    auto b = wordPattern(300, 280);
    for (int y = 140; y < 280; ++y)
        for (int x = 0; x < 300; ++x)
            SetWordAt(*b, x, y, (std::uint32_t(x + y) & 0xFF) << 24 | 0xFFFFFFu);
    return b;
}

class UndoTest;

struct StepKind {
    const char* name;
    std::function<void(UndoTest&)> run; // one undo step, nothing left floating
};

void PrintTo(const StepKind& k, std::ostream* os) { *os << k.name; }

class UndoTest : public CanvasTest {
public:
    using CanvasTest::tuval;
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();

    void SetUp() override
    {
        start(startPicture());
        tuval.SetRenk1(clRed);
        tuval.SetRenk2(clBlue);
        tuval.SetKalinlik(3);
    }
    void gesture(TArac tool, TPoint from, TPoint to, Qt::KeyboardModifiers mods = {})
    {
        tuval.SetArac(tool);
        tuval.AracDegisti();
        drag(from.X, from.Y, to.X, to.Y, Qt::LeftButton, mods);
    }
    void click(TArac tool, TPoint at) { gesture(tool, at, at); }
    // A marked selection of r, then a drag from inside it by (dx, dy), then the stamp.
    void liftAndMove(const TRect& r, int dx, int dy, Qt::KeyboardModifiers mods = {})
    {
        gesture(arSecim, { r.Left, r.Top }, { r.Right, r.Bottom });
        const TPoint inside { r.Left + 1, r.Top + 1 };
        gesture(arSecim, inside, { inside.X + dx, inside.Y + dy }, mods);
        tuval.SecimiKaldir();
    }
    void paste(std::unique_ptr<TBitmap> b, int dx, int dy)
    {
        clipboard().SetBitmap(*b);
        tuval.Yapistir();
        drag(1, 1, 1 + dx, 1 + dy);
        tuval.SecimiKaldir();
    }

    std::unique_ptr<TBitmap> picture() const { return BitmapKopya(tuval.Vodra()); }
};

const StepKind kinds[] = {
    { "pen_stroke",
        [](UndoTest& t) {
            t.gesture(arKalem, { 5, 5 }, { 250, 150 });
        } },
    { "brush_stroke",
        [](UndoTest& t) {
            t.gesture(arFirca, { 290, 10 }, { 10, 270 });
        } },
    { "eraser_stroke",
        [](UndoTest& t) {
            t.gesture(arSilgi, { 150, 100 }, { 160, 260 });
        } },
    // Round ends and thick lines reaching over the edges of the tiles their points lie in.
    { "brush_stroke_beside_a_tile_edge",
        [](UndoTest& t) {
            t.gesture(arFirca, { 253, 50 }, { 253, 120 });
        } },
    { "eraser_stroke_beside_a_tile_edge",
        [](UndoTest& t) {
            t.gesture(arSilgi, { 50, 250 }, { 120, 250 });
        } },
    { "thick_line_beside_a_tile_edge",
        [](UndoTest& t) {
            t.gesture(arCizgi, { 100, 255 }, { 200, 255 });
        } },
    { "text_across_tile_edges",
        [](UndoTest& t) {
            t.dialogs->answerInputQuery({ "Vodra" });
            t.click(arMetin, { 240, 245 });
        } },
    { "line",
        [](UndoTest& t) {
            t.gesture(arCizgi, { 0, 279 }, { 299, 0 });
        } },
    { "rectangle_outline_and_fill",
        [](UndoTest& t) {
            t.tuval.SetSekilKipi(skCerceveDolgu);
            t.gesture(arDikdortgen, { 20, 20 }, { 270, 260 });
        } },
    { "ellipse",
        [](UndoTest& t) {
            t.gesture(arElips, { 100, 50 }, { 299, 279 });
        } },
    { "round_rectangle",
        [](UndoTest& t) {
            t.gesture(arYuvarlakDikdortgen, { 240, 100 }, { 270, 200 });
        } },
    { "fill",
        [](UndoTest& t) {
            t.click(arDolgu, { 290, 275 });
        } },
    { "text",
        [](UndoTest& t) {
            t.dialogs->answerInputQuery({ "Vodra" });
            t.click(arMetin, { 200, 250 });
        } },
    { "lift_move_and_stamp",
        [](UndoTest& t) {
            t.liftAndMove({ 10, 10, 100, 60 }, 100, 170);
        } },
    { "lift_with_ctrl_and_stamp",
        [](UndoTest& t) {
            t.liftAndMove({ 200, 150, 290, 270 }, -190, -140, Qt::ControlModifier);
        } },
    { "delete_a_marked_selection",
        [](UndoTest& t) {
            t.gesture(arSecim, { 30, 100 }, { 280, 200 });
            t.tuval.SecimiSil();
        } },
    { "cut_a_floating_selection",
        [](UndoTest& t) {
            t.gesture(arSecim, { 50, 50 }, { 150, 150 });
            t.gesture(arSecim, { 60, 60 }, { 70, 200 });
            t.tuval.Kes();
        } },
    { "mirror_a_selection",
        [](UndoTest& t) {
            t.gesture(arSecim, { 0, 100 }, { 299, 180 });
            t.tuval.SecimeDonustur([](TBitmap& b) {
                YatayCevir(b);
                return std::unique_ptr<TBitmap>();
            });
            t.tuval.SecimiKaldir();
        } },
    { "paste", [](UndoTest& t) { t.paste(wordPattern(40, 30), 200, 100); } },
    { "invert", [](UndoTest& t) { t.tuval.IslemUygula(TersRenk); } },
    { "grey", [](UndoTest& t) { t.tuval.IslemUygula(GriTonlama); } },
    { "half_turn", [](UndoTest& t) { t.tuval.IslemUygula(Dondur180); } },
    { "quarter_turn", [](UndoTest& t) { t.tuval.ResmiDegistir(Dondur90(t.tuval.Vodra(), true)); } },
    { "resize",
        [](UndoTest& t) {
            const TBitmap& b = t.tuval.Vodra();
            t.tuval.ResmiDegistir(Boyutlandir(t.tuval.Vodra(), b.Width() + 10, b.Height() - 9));
        } },
    { "paste_that_grows_the_picture", [](UndoTest& t) { t.paste(wordPattern(400, 50), 0, 0); } },
    { "crop",
        [](UndoTest& t) {
            t.gesture(arSecim, { 5, 5 }, { 250, 240 });
            t.tuval.SecimeKirp();
        } },
};

class EveryKind : public UndoTest, public ::testing::WithParamInterface<StepKind> { };

TEST_P(EveryKind, UndoAndRedoGiveBackEveryWordOfThePicture)
{
    const auto before = picture();
    GetParam().run(*this);
    const auto after = picture();
    ASSERT_EQ(tuval.SecimBmp(), nullptr);
    ASSERT_EQ(tuval.undoCount(), 1) << "one step";
    for (int round = 0; round < 2; ++round) {
        tuval.GeriAl();
        EXPECT_TRUE(SameWords(tuval.Vodra(), *before)) << "undo, round " << round;
        EXPECT_EQ(tuval.size(), QSize(before->Width(), before->Height()));
        tuval.Yinele();
        EXPECT_TRUE(SameWords(tuval.Vodra(), *after)) << "redo, round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, EveryKind, ::testing::ValuesIn(kinds),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `count` steps, the kinds in turn from the first, and keeps the picture after each (the
// first entry is the picture before them).
std::vector<std::unique_ptr<TBitmap>> runKinds(UndoTest& t, int count)
{
    std::vector<std::unique_ptr<TBitmap>> states;
    states.push_back(t.picture());
    for (int i = 0; i < count; ++i) {
        const StepKind& kind = kinds[std::size_t(i) % std::size(kinds)];
        SCOPED_TRACE(kind.name);
        kind.run(t);
        states.push_back(t.picture());
    }
    return states;
}

// Undoes while there is something to undo, each time against the state before, then redoes all
// of it again; returns the number of steps undone.
int undoAllAndRedoAll(UndoTest& t, const std::vector<std::unique_ptr<TBitmap>>& states)
{
    int undone = 0;
    while (t.tuval.GeriAlinabilir()) {
        t.tuval.GeriAl();
        ++undone;
        const std::size_t want = states.size() - 1 - std::size_t(undone);
        EXPECT_TRUE(SameWords(t.tuval.Vodra(), *states[want])) << "undo to state " << want;
    }
    for (int i = undone - 1; i >= 0; --i) {
        t.tuval.Yinele();
        const std::size_t want = states.size() - 1 - std::size_t(i);
        EXPECT_TRUE(SameWords(t.tuval.Vodra(), *states[want])) << "redo to state " << want;
    }
    EXPECT_FALSE(t.tuval.Yinelenebilir());
    return undone;
}

TEST_F(UndoTest, EveryKindMixedUndoesAndRedoesStateByState)
{
    const auto states = runKinds(*this, int(std::size(kinds)));
    EXPECT_EQ(undoAllAndRedoAll(*this, states), int(std::size(kinds)));
}

TEST_F(UndoTest, PastTheThirtyStepLimitTheNewestThirtyUndo)
{
    const auto states = runKinds(*this, GERI_AL_SINIRI + 5);
    EXPECT_EQ(tuval.undoCount(), GERI_AL_SINIRI);
    EXPECT_EQ(undoAllAndRedoAll(*this, states), GERI_AL_SINIRI);
}

TEST_F(UndoTest, WithinAByteBudgetTheNewestStepsUndo)
{
    tuval.setHistoryBudget(tuval.Vodra().ByteSize() * 3);
    const auto states = runKinds(*this, int(std::size(kinds)));
    const int kept = undoAllAndRedoAll(*this, states);
    EXPECT_GT(kept, 1);
    EXPECT_LT(kept, int(std::size(kinds))) << "the budget made the oldest steps go";
}

// ---- thirty fills within the budget ------------------------------------------------------------

// Thirty framed squares on white: the budget holds six copies of the picture, as a quarter of
// the memory holds six copies of a 16000 x 16000 one, and every fill stays undoable.
TEST_F(UndoTest, ThirtyFillsAllStayUndoableWithinABudgetOfSixPictures)
{
    auto white = BosBitmap(1024, 1024, clWhite);
    TCanvas& c = white->Canvas();
    c.Pen.Color = clBlack;
    c.Brush.Style = bsClear;
    const auto square = [](int i) {
        return TRect { 20 + (i % 6) * 160, 20 + (i / 6) * 200, 120 + (i % 6) * 160,
            120 + (i / 6) * 200 };
    };
    for (int i = 0; i < 30; ++i)
        c.Rectangle(square(i));
    start(std::move(white));
    tuval.setHistoryBudget(tuval.Vodra().ByteSize() * 6);
    const auto before = picture();
    tuval.SetArac(arDolgu);
    for (int i = 0; i < 30; ++i) {
        tuval.SetRenk1(RGBColor(i * 8, 255 - i * 8, 0));
        const TRect s = square(i);
        click(arDolgu, { s.Left + 50, s.Top + 50 });
        ASSERT_EQ(at(s.Left + 50, s.Top + 50), RGBColor(i * 8, 255 - i * 8, 0));
    }
    EXPECT_EQ(tuval.undoCount(), 30);
    for (int i = 0; i < 30; ++i)
        tuval.GeriAl();
    EXPECT_TRUE(SameWords(tuval.Vodra(), *before));
}

// ---- a fill on a large picture -----------------------------------------------------------------

struct FillCase {
    const char* name;
    std::function<void(TCanvas&)> walls; // black on white, drawn on a 2100 x 2100 picture
    TPoint seed;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class LargeFill : public UndoTest, public ::testing::WithParamInterface<FillCase> { };

// The fill paints exactly what the plain fill paints, wherever the region reaches.
TEST_P(LargeFill, PaintsWhatThePlainFillPaintsAndUndoes)
{
    auto image = BosBitmap(2100, 2100, clWhite);
    TCanvas& c = image->Canvas();
    c.Brush.Color = clBlack;
    c.Pen.Color = clBlack;
    GetParam().walls(c);
    const TPoint p = GetParam().seed;
    auto expected = BitmapKopya(*image);
    DolguUygula(*expected, p.X, p.Y, clRed, 0);
    start(std::move(image));
    const auto before = picture();
    click(arDolgu, p);
    EXPECT_TRUE(SameWords(tuval.Vodra(), *expected));
    tuval.GeriAl();
    EXPECT_TRUE(SameWords(tuval.Vodra(), *before));
    tuval.Yinele();
    EXPECT_TRUE(SameWords(tuval.Vodra(), *expected));
}

void frame(TCanvas& c, const TRect& r)
{
    c.FillRect(TRect { r.Left, r.Top, r.Right, r.Top + 1 });
    c.FillRect(TRect { r.Left, r.Bottom - 1, r.Right, r.Bottom });
    c.FillRect(TRect { r.Left, r.Top, r.Left + 1, r.Bottom });
    c.FillRect(TRect { r.Right - 1, r.Top, r.Right, r.Bottom });
}

const FillCase largeFills[] = {
    { "a_square_round_the_seed",
        [](TCanvas& c) {
            frame(c, { 900, 900, 1200, 1200 });
        },
        { 1000, 1000 } },
    { "a_square_larger_than_the_first_window",
        [](TCanvas& c) {
            frame(c, { 300, 300, 1800, 1800 });
        },
        { 1000, 1000 } },
    // Walls everywhere but two rooms near the seed and a corridor that leaves the first window
    // round the seed and comes back into the second room.
    { "a_corridor_out_and_back_in",
        [](TCanvas& c) {
            c.FillRect(TRect { 0, 0, 2100, 2100 });
            c.Brush.Color = clWhite;
            c.FillRect(TRect { 950, 950, 1050, 1050 }); // the seed's room
            c.FillRect(TRect { 950, 1300, 1050, 1400 }); // the other room
            c.FillRect(TRect { 1040, 990, 1700, 1010 }); // out to the right
            c.FillRect(TRect { 1680, 990, 1700, 1360 }); // down
            c.FillRect(TRect { 1040, 1340, 1700, 1360 }); // and back in
        },
        { 1000, 1000 } },
    { "a_corner_of_the_picture",
        [](TCanvas& c) {
            frame(c, { -1, -1, 200, 200 });
        },
        { 5, 5 } },
    { "a_seed_already_red",
        [](TCanvas& c) {
            c.Brush.Color = clRed;
            c.FillRect(TRect { 1000, 1000, 1100, 1100 });
        },
        { 1050, 1050 } },
};

INSTANTIATE_TEST_SUITE_P(Regions, LargeFill, ::testing::ValuesIn(largeFills),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the wait cursor over a long undo ----------------------------------------------------------

struct LongUndoCase {
    const char* name;
    std::function<void(UndoTest&)> step; // on a white 2000 x 2000 picture
    bool waits;
};

void PrintTo(const LongUndoCase& c, std::ostream* os) { *os << c.name; }

class LongUndo : public UndoTest, public ::testing::WithParamInterface<LongUndoCase> { };

TEST_P(LongUndo, ShowsTheWaitCursorWhileUndoAndRedoExchangeALargePicturesWorth)
{
    start(BosBitmap(2000, 2000, clWhite));
    GetParam().step(*this);
    std::vector<bool> shown;
    tuval.OnDegisim = [&](QObject*) { shown.push_back(waitCursorShown()); };
    tuval.GeriAl();
    tuval.Yinele();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], GetParam().waits) << "undo";
    EXPECT_EQ(shown[1], GetParam().waits) << "redo";
    EXPECT_FALSE(waitCursorShown()) << "gone afterwards";
}

const LongUndoCase longUndos[] = {
    { "a_fill_of_all_of_it",
        [](UndoTest& t) {
            t.click(arDolgu, { 5, 5 });
        },
        true },
    { "a_click_with_the_pen",
        [](UndoTest& t) {
            t.click(arKalem, { 5, 5 });
        },
        false },
    // The picture itself changes hands: nothing to copy.
    { "an_inversion", [](UndoTest& t) { t.tuval.IslemUygula(TersRenk); }, false },
};

INSTANTIATE_TEST_SUITE_P(Steps, LongUndo, ::testing::ValuesIn(longUndos),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
