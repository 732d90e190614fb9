// SPDX-License-Identifier: GPL-3.0-or-later
// The reduced view, below 100 %: the widget's size, what each screen pixel shows (the rounded
// mean of its block), the pointer of every tool, the reduced copies following every kind of change,
// the floating selection and the shape preview, and the largest sides at zoom 16, at one
// sixteenth and at one 256th.
#include "canvas_fixture.h"

#include "platform_clipboard.h"
#include "scripted_dialogs.h"

#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace {

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Every device pixel of `image` (the render of `region` at `dpr`) against expected(x, y) of the
// control pixel it lies in.
template <typename F>
void expectControlPixels(const QImage& image, const QRect& region, int dpr, F expected)
{
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int cx = region.left() + x / dpr, cy = region.top() + y / dpr;
            const QRgb want = expected(cx, cy);
            const QRgb got = image.pixel(x, y) | 0xFF000000u;
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "control pixel (" << cx << ", " << cy << "): " << hex(got)
                              << ", expected " << hex(want);
        }
    EXPECT_EQ(wrong, 0);
}

class ReducedView : public CanvasTest {
public:
    // The whole widget shows the reduced document.
    void expectReducedDocument(const std::string& step = {})
    {
        SCOPED_TRACE(step);
        const int d = tuval.reducedDivisor();
        expectControlPixels(renderRegion(tuval, tuval.rect()), tuval.rect(), 1,
            [&](int x, int y) { return ReferenceReducedPixel(tuval.Vodra(), d, x, y); });
    }
};

// ---- the zoom itself -------------------------------------------------------------------------

struct DivisorCase {
    const char* name;
    int requested;
    int divisor;
};

void PrintTo(const DivisorCase& c, std::ostream* os) { *os << c.name; }

class ReducedViewDivisor : public ReducedView,
                           public ::testing::WithParamInterface<DivisorCase> { };

TEST_P(ReducedViewDivisor, ClampsTheDivisorAndSizesTheWidgetToTheBlocks)
{
    start(37, 23);
    tuval.SetZum(4);
    resetCounters();
    tuval.setReducedDivisor(GetParam().requested);
    const int d = GetParam().divisor;
    EXPECT_EQ(tuval.reducedDivisor(), d);
    EXPECT_EQ(tuval.Zum(), 1);
    EXPECT_EQ(tuval.zoomScale(), 1.0 / d);
    EXPECT_EQ(tuval.size(), QSize(ceilDiv(37, d), ceilDiv(23, d)));
    EXPECT_EQ(imlec, 1);
    tuval.setReducedDivisor(GetParam().requested); // no change: no event
    EXPECT_EQ(imlec, 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, ReducedViewDivisor,
    ::testing::Values(DivisorCase { "two", 2, 2 }, DivisorCase { "three", 3, 3 },
        DivisorCase { "four", 4, 4 }, DivisorCase { "seven", 7, 7 },
        DivisorCase { "sixteen", 16, 16 }, DivisorCase { "twenty_five", 25, 25 },
        DivisorCase { "largest", 256, 256 }, DivisorCase { "above_the_largest", 1000, 256 },
        DivisorCase { "one_is_full_size", 1, 1 }, DivisorCase { "zero_to_one", 0, 1 },
        DivisorCase { "negative_to_one", -5, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReducedView, SettingAZoomLeavesTheReducedView)
{
    start(37, 23);
    tuval.setReducedDivisor(4);
    resetCounters();
    tuval.SetZum(1);
    EXPECT_EQ(tuval.reducedDivisor(), 1);
    EXPECT_EQ(tuval.size(), QSize(37, 23));
    EXPECT_EQ(imlec, 1);
    tuval.setReducedDivisor(8);
    tuval.SetZum(3);
    EXPECT_EQ(tuval.reducedDivisor(), 1);
    EXPECT_EQ(tuval.Zum(), 3);
    EXPECT_EQ(tuval.size(), QSize(111, 69));
}

// ---- what is shown ---------------------------------------------------------------------------

// A 4 x 4 picture by hand: at 50 % each screen pixel is the mean of a 2 x 2 block, at 25 % the
// one pixel is the mean of all sixteen (red 0..15 in steps of 17, green 0 or 255, blue 8).
TEST_F(ReducedView, ShowsTheMeanOfEachBlockAtFiftyAndTwentyFivePercent)
{
    auto image = std::make_unique<TBitmap>();
    image->SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetWordAt(*image, x, y,
                0xFF000008u | std::uint32_t(17 * (y * 4 + x)) << 16 | (x == 0 ? 0xFF00u : 0u));
    start(std::move(image));
    tuval.setReducedDivisor(2);
    // Reds 0, 17, 68, 85 give 42.5 -> 42 (then 76.5 -> 76, 178.5 -> 178, 212.5 -> 212); greens
    // 255, 0, 255, 0 give 127.5 -> 128.
    const QRgb fifty[2][2] = { { 0xFF2A8008, 0xFF4C0008 }, { 0xFFB28008, 0xFFD40008 } };
    const QImage half = renderRegion(tuval, tuval.rect());
    ASSERT_EQ(half.size(), QSize(2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(hex(half.pixel(x, y)), hex(fifty[y][x])) << x << "," << y;
    tuval.setReducedDivisor(4);
    // Reds average 127.5 -> 128; greens 4 x 255 of 16 = 63.75 -> 64.
    const QImage quarter = renderRegion(tuval, tuval.rect());
    ASSERT_EQ(quarter.size(), QSize(1, 1));
    EXPECT_EQ(hex(quarter.pixel(0, 0)), hex(0xFF804008));
}

class ReducedViewLevels : public ReducedView, public ::testing::WithParamInterface<int> { };

TEST_P(ReducedViewLevels, EveryScreenPixelIsTheMeanOfItsBlockWithCutBlocksAtTheEdges)
{
    start(patternBitmap(75, 45));
    tuval.setReducedDivisor(GetParam());
    expectReducedDocument();
}

TEST_P(ReducedViewLevels, APartialRepaintShowsTheSameBlocks)
{
    start(patternBitmap(75, 45));
    const int d = GetParam();
    tuval.setReducedDivisor(d);
    const QRect clip = QRect(1, 1, 3, 2) & tuval.rect();
    QImage image(tuval.size(), QImage::Format_RGB32);
    image.fill(untouched);
    tuval.render(&image, clip.topLeft(), QRegion(clip), QWidget::RenderFlags());
    expectControlPixels(image, tuval.rect(), 1, [&](int x, int y) {
        return clip.contains(x, y) ? ReferenceReducedPixel(tuval.Vodra(), d, x, y) : untouched;
    });
}

TEST_P(ReducedViewLevels, TwoDevicePixelsPerPixelShowEachMeanAsATwoByTwoBlock)
{
    start(patternBitmap(75, 45));
    const int d = GetParam();
    tuval.setReducedDivisor(d);
    const QImage image = renderRegion(tuval, tuval.rect(), 2);
    ASSERT_EQ(image.size(), tuval.size() * 2);
    expectControlPixels(image, tuval.rect(), 2,
        [&](int x, int y) { return ReferenceReducedPixel(tuval.Vodra(), d, x, y); });
}

INSTANTIATE_TEST_SUITE_P(Divisors, ReducedViewLevels,
    ::testing::Values(2, 3, 4, 5, 7, 8, 12, 16, 25),
    [](const auto& info) { return "one_" + std::to_string(info.param) + "th"; });

TEST_F(ReducedView, AOnePixelLineStaysVisibleAtEveryLevel)
{
    start(64, 64);
    tuval.SetKalinlik(1);
    tuval.SetRenk1(clBlack);
    tuval.MouseDown(mbLeft, ssLeft, 37, 0); // drawn at zoom 1: image column 37
    tuval.MouseMove(ssLeft, 37, 63);
    tuval.MouseUp(mbLeft, 0, 37, 63);
    for (int d : { 2, 3, 4, 5, 7, 8, 12, 16 }) {
        tuval.setReducedDivisor(d);
        const QImage image = renderRegion(tuval, tuval.rect());
        EXPECT_LT(qRed(image.pixel(37 / d, 0)), 255) << "divisor " << d;
        EXPECT_EQ(qRed(image.pixel((37 / d + 1) % image.width(), 0)), 255) << "divisor " << d;
    }
}

// ---- the reduced copy follows every change -----------------------------------------------------

struct Change {
    const char* name;
    std::function<void(ReducedView&, TVodraTuval&, ScriptedDialogs&)> run;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ReducedViewChanges : public ReducedView,
                           public ::testing::WithParamInterface<std::tuple<Change, int>> {
protected:
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
};

// Shown once before the change (so a stale copy would show), then after it.
TEST_P(ReducedViewChanges, TheViewShowsTheDocumentAsItIsNow)
{
    const auto& [change, divisor] = GetParam();
    start(patternBitmap(100, 70));
    tuval.setReducedDivisor(divisor);
    expectReducedDocument("before");
    change.run(*this, tuval, *dialogs);
    ASSERT_FALSE(tuval.SecimVar()) << "the change must leave no marquee over the view";
    expectReducedDocument("after");
}

void stroke(TVodraTuval& t, TArac tool, TPoint from, TPoint to)
{
    t.SetArac(tool);
    t.MouseDown(mbLeft, ssLeft, from.X, from.Y);
    t.MouseMove(ssLeft, to.X, to.Y);
    t.MouseUp(mbLeft, 0, to.X, to.Y);
}

// Points in control pixels: at 25 % (3, 2) is image pixel (12, 8), at one seventh (21, 14).
const Change changes[] = {
    { "pen_stroke",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arKalem, { 3, 2 }, { 20, 14 });
        } },
    { "brush_stroke",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arFirca, { 3, 2 }, { 20, 14 });
        } },
    { "eraser_stroke",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arSilgi, { 22, 15 }, { 5, 3 });
        } },
    { "line",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arCizgi, { 1, 16 }, { 23, 2 });
        } },
    { "filled_rectangle",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            t.SetSekilKipi(skDolgu);
            stroke(t, arDikdortgen, { 4, 4 }, { 9, 12 });
        } },
    { "ellipse",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arElips, { 2, 2 }, { 20, 15 });
        } },
    { "fill",
        [](ReducedView& f, TVodraTuval& t, ScriptedDialogs&) {
            t.IslemUygula([](TBitmap& b) {
                b.Canvas().Brush.Color = clWhite;
                b.Canvas().FillRect(TRect { 0, 0, 60, 40 });
            });
            f.expectReducedDocument("white area");
            t.SetArac(arDolgu);
            t.MouseDown(mbLeft, ssLeft, 5, 5);
            t.MouseUp(mbLeft, 0, 5, 5);
        } },
    { "text",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs& d) {
            d.answerInputQuery({ "Vodra" });
            t.SetArac(arMetin);
            t.MouseDown(mbLeft, ssLeft, 2, 3);
            t.MouseUp(mbLeft, 0, 2, 3);
        } },
    { "selection_lifted_moved_and_dropped",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arSecim, { 2, 2 }, { 8, 6 });
            stroke(t, arSecim, { 3, 3 }, { 15, 11 });
            t.SecimiKaldir();
        } },
    { "marked_selection_deleted",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arSecim, { 2, 2 }, { 8, 6 });
            t.SecimiSil();
        } },
    { "selection_flipped_and_dropped",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arSecim, { 2, 2 }, { 9, 6 });
            t.SecimeDonustur([](TBitmap& b) {
                YatayCevir(b);
                return std::unique_ptr<TBitmap>();
            });
            t.SecimiKaldir();
        } },
    { "paste_dropped",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            clipboard().SetBitmap(*patternBitmap(30, 21));
            t.Yapistir();
            t.SecimiKaldir();
        } },
    { "paste_that_grows_the_image",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            clipboard().SetBitmap(*BosBitmap(130, 20, clGreen));
            t.Yapistir();
            t.SecimiKaldir();
        } },
    { "invert", [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) { t.IslemUygula(TersRenk); } },
    { "quarter_turn",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            t.ResmiDegistir(Dondur90(t.Vodra(), true));
        } },
    { "resize",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            t.ResmiDegistir(Boyutlandir(t.Vodra(), 77, 50));
        } },
    { "crop",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arSecim, { 2, 2 }, { 11, 9 });
            t.SecimeKirp();
        } },
    { "undo_of_a_stroke",
        [](ReducedView& f, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arFirca, { 3, 2 }, { 20, 14 });
            f.expectReducedDocument("stroke drawn");
            t.GeriAl();
        } },
    { "redo_of_a_stroke",
        [](ReducedView& f, TVodraTuval& t, ScriptedDialogs&) {
            stroke(t, arFirca, { 3, 2 }, { 20, 14 });
            t.GeriAl();
            f.expectReducedDocument("stroke undone");
            t.Yinele();
        } },
    { "adopted_image_of_the_same_size",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) {
            t.ResmiAta(BosBitmap(100, 70, clNavy));
        } },
    { "new_blank_image",
        [](ReducedView&, TVodraTuval& t, ScriptedDialogs&) { t.YeniBos(50, 33); } },
};

INSTANTIATE_TEST_SUITE_P(Every, ReducedViewChanges,
    ::testing::Combine(::testing::ValuesIn(changes), ::testing::Values(4, 7)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_at_one_"
            + std::to_string(std::get<1>(info.param)) + "th";
    });

// ---- undo and redo in the reduced view ---------------------------------------------------------

struct UndoneStep {
    const char* name;
    std::function<void(TVodraTuval&, ScriptedDialogs&)> run; // one step, nothing left floating
};

// Where the step was made: at 100 %, at the level undo and redo are seen at, or at another level.
enum class MadeAt { fullSize, sameLevel, otherLevel };

struct UndoInView {
    UndoneStep step;
    int divisor;
    MadeAt made;
};

void PrintTo(const UndoInView& c, std::ostream* os) { *os << c.step.name << "/" << c.divisor; }

class ReducedViewUndo : public ReducedView, public ::testing::WithParamInterface<UndoInView> {
protected:
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
};

// Three tiles across and two down, the last ones cut, with a white field to fill.
std::unique_ptr<TBitmap> undoPicture()
{
    auto b = patternBitmap(600, 300);
    b->Canvas().Brush.Color = clWhite;
    b->Canvas().FillRect(TRect { 300, 40, 560, 280 });
    return b;
}

// Undo and redo show what reducing the whole document afresh shows, whatever the step kept and
// wherever it was made.
TEST_P(ReducedViewUndo, ShowsWhatAFullReductionShows)
{
    const UndoInView& c = GetParam();
    start(undoPicture());
    const int other = c.divisor == 2 ? 8 : 2;
    if (c.made == MadeAt::fullSize)
        tuval.SetZum(1);
    else
        tuval.setReducedDivisor(c.made == MadeAt::sameLevel ? c.divisor : other);
    if (c.made != MadeAt::fullSize)
        expectReducedDocument("before the step");
    c.step.run(tuval, *dialogs);
    ASSERT_EQ(tuval.undoCount(), 1);
    if (c.made != MadeAt::fullSize)
        expectReducedDocument("after the step");
    tuval.setReducedDivisor(c.divisor);
    expectReducedDocument("after the step, at its level");
    tuval.GeriAl();
    expectReducedDocument("undone");
    tuval.Yinele();
    expectReducedDocument("redone");
    tuval.GeriAl();
    expectReducedDocument("undone again");
}

void drive(TVodraTuval& t, TArac tool, TPoint from, TPoint to)
{
    t.SetArac(tool);
    t.AracDegisti();
    t.MouseDown(mbLeft, ssLeft, from.X, from.Y);
    t.MouseMove(ssLeft, to.X, to.Y);
    t.MouseUp(mbLeft, 0, to.X, to.Y);
}

// Points in control pixels of whatever view is in: the steps are the same on the document at
// every level, up to where the pointer lands.
const UndoneStep undoneSteps[] = {
    { "brush_stroke",
        [](TVodraTuval& t, ScriptedDialogs&) {
            t.SetKalinlik(3);
            drive(t, arFirca, { 2, 3 }, { 40, 30 });
        } },
    { "fill",
        [](TVodraTuval& t, ScriptedDialogs&) {
            const int d = std::max(t.reducedDivisor(), 1);
            drive(t, arDolgu, { 400 / d, 100 / d }, { 400 / d, 100 / d });
        } },
    { "text",
        [](TVodraTuval& t, ScriptedDialogs& d) {
            d.answerInputQuery({ "Vodra" });
            drive(t, arMetin, { 5, 5 }, { 5, 5 });
        } },
    { "lift_move_and_stamp",
        [](TVodraTuval& t, ScriptedDialogs&) {
            drive(t, arSecim, { 1, 1 }, { 20, 15 });
            drive(t, arSecim, { 2, 2 }, { 30, 12 });
            t.SecimiKaldir();
        } },
    { "invert", [](TVodraTuval& t, ScriptedDialogs&) { t.IslemUygula(TersRenk); } },
    { "quarter_turn",
        [](TVodraTuval& t, ScriptedDialogs&) { t.ResmiDegistir(Dondur90(t.Vodra(), false)); } },
    { "paste_that_grows_the_picture",
        [](TVodraTuval& t, ScriptedDialogs&) {
            clipboard().SetBitmap(*patternBitmap(700, 90));
            t.Yapistir();
            t.SecimiKaldir();
        } },
};

std::vector<UndoInView> everyStepAtEveryLevel()
{
    std::vector<UndoInView> all;
    for (const UndoneStep& step : undoneSteps)
        for (int d : { 2, 3, 4, 12, 16 })
            for (MadeAt made : { MadeAt::fullSize, MadeAt::sameLevel, MadeAt::otherLevel })
                all.push_back({ step, d, made });
    return all;
}

std::string undoCaseName(const ::testing::TestParamInfo<UndoInView>& info)
{
    const char* made[] = { "made_at_full_size", "made_there", "made_at_another_level" };
    return std::string(info.param.step.name) + "_at_one_" + std::to_string(info.param.divisor)
        + "th_" + made[int(info.param.made)];
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReducedViewUndo, ::testing::ValuesIn(everyStepAtEveryLevel()), undoCaseName);

// Text marks only its own part of the reduced copy stale: a change written behind the
// document's back elsewhere stays unseen there, while the text shows.
TEST_F(ReducedView, TextRefreshesOnlyItsOwnPartOfTheReducedCopy)
{
    auto dialogs = ScriptedDialogs::install();
    start(patternBitmap(1024, 256)); // four tiles across
    tuval.setReducedDivisor(4);
    renderRegion(tuval, tuval.rect());
    TCanvas& behind = tuval.Vodra().Canvas();
    behind.Brush.Color = clBlack;
    behind.FillRect(TRect { 900, 100, 1000, 200 });
    dialogs->answerInputQuery({ "Vodra" });
    tuval.SetArac(arMetin);
    tuval.MouseDown(mbLeft, ssLeft, 2, 3);
    tuval.MouseUp(mbLeft, 0, 2, 3);
    const QImage shown = renderRegion(tuval, tuval.rect());
    expectControlPixels(shown.copy(0, 0, 64, 64), QRect(0, 0, 64, 64), 1,
        [&](int x, int y) { return ReferenceReducedPixel(tuval.Vodra(), 4, x, y); });
    const std::unique_ptr<TBitmap> pattern = patternBitmap(1024, 256);
    expectControlPixels(shown.copy(225, 25, 25, 25), QRect(225, 25, 25, 25), 1,
        [&](int x, int y) { return ReferenceReducedPixel(*pattern, 4, x, y); });
}

// A 1500 x 900 pattern shown at 1/k, its reduced copy made.
class ReducedViewUndoAtK : public ReducedView, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        start(patternBitmap(1500, 900));
        tuval.setReducedDivisor(GetParam());
        renderRegion(tuval, tuval.rect());
    }
    // Blackens image pixels r behind the document's back: no reduced copy hears of it.
    void writeBehind(const TRect& r)
    {
        TCanvas& behind = tuval.Vodra().Canvas();
        behind.Brush.Color = clBlack;
        behind.FillRect(r);
    }
    // Control pixels c of `shown` against the reduced `image`.
    void expectShows(const QImage& shown, const QRect& c, const TBitmap& image)
    {
        const int d = GetParam();
        expectControlPixels(shown.copy(c), c, 1,
            [&](int x, int y) { return ReferenceReducedPixel(image, d, x, y); });
    }

    const std::unique_ptr<TBitmap> pattern = patternBitmap(1500, 900);
};

// The undo of a stroke re-reduces only the part of the copy the stroke changed: a change written
// behind the document's back far from it stays unseen.
TEST_P(ReducedViewUndoAtK, AStrokesUndoReReducesOnlyWhatTheStrokeChanged)
{
    const int d = GetParam();
    tuval.SetArac(arFirca);
    tuval.MouseDown(mbLeft, ssLeft, 2, 2);
    tuval.MouseMove(ssLeft, 60 / d, 40 / d);
    tuval.MouseUp(mbLeft, 0, 60 / d, 40 / d);
    renderRegion(tuval, tuval.rect());
    writeBehind(TRect { 1200, 600, 1500, 900 });
    tuval.GeriAl();
    const QImage shown = renderRegion(tuval, tuval.rect());
    expectShows(shown, QRect(0, 0, 80 / d, 60 / d), tuval.Vodra());
    expectShows(shown, QRect(1200 / d, 600 / d, 300 / d, 300 / d), *pattern);
}

// The undo of a whole step brings back the reduced copy the picture had, re-reducing nothing:
// what was written behind its back before the step stays unseen after the undo.
TEST_P(ReducedViewUndoAtK, AWholeStepsUndoBringsBackItsReducedCopy)
{
    const int d = GetParam();
    writeBehind(TRect { 1200, 600, 1500, 900 });
    tuval.IslemUygula(TersRenk);
    expectReducedDocument("inverted");
    tuval.GeriAl();
    const QImage shown = renderRegion(tuval, tuval.rect());
    expectShows(shown, QRect(0, 0, 1200 / d, 600 / d), tuval.Vodra());
    expectShows(shown, QRect(1200 / d, 600 / d, 300 / d, 300 / d), *pattern);
}

INSTANTIATE_TEST_SUITE_P(Divisors, ReducedViewUndoAtK, ::testing::Values(3, 7, 12),
    [](const auto& info) { return "one_" + std::to_string(info.param) + "th"; });

// ---- the pointer -------------------------------------------------------------------------------

struct ToolAtZoom {
    TArac tool;
    int divisor;
};

void PrintTo(const ToolAtZoom& c, std::ostream* os) { *os << int(c.tool) << "/" << c.divisor; }

class ReducedViewPointer : public ::testing::TestWithParam<ToolAtZoom> { };

// The same gesture at 100 % on image pixels and in the reduced view on the control pixels that show
// them gives the same document, selection, colours and cursor position: the pointer maps to the
// image pixel under it (the first of its block).
TEST_P(ReducedViewPointer, EveryToolActsOnTheImagePixelUnderThePointer)
{
    const auto [tool, d] = GetParam();
    auto dialogs = ScriptedDialogs::install();
    TVodraTuval full, reduced;
    for (TVodraTuval* t : { &full, &reduced }) {
        t->ResmiAta(patternBitmap(170, 130));
        t->SetArac(tool);
        t->SetKalinlik(2);
        t->SetRenk1(clRed);
        t->SetSekilKipi(skCerceveDolgu);
    }
    reduced.setReducedDivisor(d);
    const TPoint a { 3, 2 }, b { 9, 7 }; // control pixels of the reduced view
    const auto gesture = [&](TVodraTuval& t, int scale) {
        if (tool == arMetin)
            dialogs->answerInputQuery({ "Ab" });
        t.MouseDown(mbLeft, ssLeft, a.X * scale, a.Y * scale);
        t.MouseMove(ssLeft, b.X * scale, b.Y * scale);
        EXPECT_EQ(t.Imlec(), (TPoint { b.X * d, b.Y * d }));
        t.MouseUp(mbLeft, 0, b.X * scale, b.Y * scale);
    };
    gesture(full, d);
    gesture(reduced, 1);
    EXPECT_TRUE(CompareBitmaps(reduced.Vodra(), full.Vodra(), 0, "reduced_view_pointer"));
    EXPECT_EQ(reduced.Secim(), full.Secim());
    EXPECT_EQ(reduced.Renk1(), full.Renk1());
    EXPECT_EQ(reduced.undoCount(), full.undoCount());
    if (tool == arDamlalik) {
        EXPECT_COLOR(reduced.Renk1(), patternColor(a.X * d, a.Y * d));
    }
    if (tool == arSecim) {
        EXPECT_EQ(reduced.Secim(), (TRect { a.X * d, a.Y * d, b.X * d, b.Y * d }));
    }
}

std::vector<ToolAtZoom> everyToolAtEveryLevel()
{
    std::vector<ToolAtZoom> all;
    for (int tool = arKalem; tool <= arSecim; ++tool)
        for (int d : { 2, 3, 4, 8, 12, 16 })
            all.push_back({ TArac(tool), d });
    return all;
}

std::string toolName(TArac tool)
{
    const char* names[] = { "pen", "brush", "eraser", "line", "rectangle", "ellipse",
        "rounded_rectangle", "fill", "text", "picker", "selection" };
    return names[tool];
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ReducedViewPointer, ::testing::ValuesIn(everyToolAtEveryLevel()), [](const auto& info) {
        return toolName(info.param.tool) + "_at_one_" + std::to_string(info.param.divisor) + "th";
    });

// A floating selection that was moved and lifted again at 25 % lands where the pointer put it.
TEST_F(ReducedView, AFloatingSelectionMovesByWholeBlocksOfThePointer)
{
    start(patternBitmap(100, 70));
    tuval.setReducedDivisor(4);
    tuval.SetArac(arSecim);
    drag(2, 2, 6, 5); // image (8, 8)-(24, 20)
    ASSERT_EQ(tuval.Secim(), (TRect { 8, 8, 24, 20 }));
    drag(3, 3, 10, 7); // grabbed at image (12, 12), let go at (40, 28)
    EXPECT_EQ(tuval.Secim(), (TRect { 36, 24, 52, 36 }));
    ASSERT_NE(tuval.SecimBmp(), nullptr);
}

// ---- floating selection and shape preview ------------------------------------------------------

struct FloatingAt {
    int divisor;
    QRect shown; // control pixels of the reduced floating bitmap
    QRect marquee; // the control pixels the selection touches
};

void PrintTo(const FloatingAt& c, std::ostream* os) { *os << c.divisor; }

class ReducedViewFloating : public ReducedView,
                            public ::testing::WithParamInterface<FloatingAt> { };

// A 12 x 8 floating bitmap at image (5, 3): shown from the control pixel that holds its corner,
// reduced in its own blocks; the marquee lies on the outermost control pixels it touches.
TEST_P(ReducedViewFloating, AFloatingSelectionIsShownReducedFromTheControlPixelOfItsCorner)
{
    const auto& [d, shown, marquee] = GetParam();
    start(patternBitmap(60, 40));
    auto floating = BosBitmap(12, 8, clBlack);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            floating->Canvas().SetPixel(x, y, patternColor(3 * x + 1, 2 * y + 5));
    clipboard().SetBitmap(*floating);
    tuval.Yapistir();
    drag(0, 0, 5, 3); // at 100 %: the floating bitmap now lies at (5, 3)-(17, 11)
    ASSERT_EQ(tuval.Secim(), (TRect { 5, 3, 17, 11 }));
    tuval.setReducedDivisor(d);
    const QImage image = renderRegion(tuval, tuval.rect());
    expectControlPixels(image, tuval.rect(), 1, [&](int x, int y) {
        const bool onMarquee = marquee.contains(x, y)
            && (x == marquee.left() || x == marquee.right() || y == marquee.top()
                || y == marquee.bottom());
        if (onMarquee)
            return image.pixel(x, y) | 0xFF000000u;
        if (shown.contains(x, y))
            return ReferenceReducedPixel(*floating, d, x - shown.left(), y - shown.top());
        return ReferenceReducedPixel(tuval.Vodra(), d, x, y);
    });
    int black = 0;
    for (int x = marquee.left(); x <= marquee.right(); ++x)
        black += (image.pixel(x, marquee.top()) & 0xFFFFFF) == 0;
    EXPECT_GT(black, 0) << "no dotted marquee";
    EXPECT_COLOR(at(5, 3), patternColor(5, 3)) << "painting never touches the document";
}

// Image columns 5..16 and rows 3..10: at one half control columns 2..8 and rows 1..5, the bitmap
// 6 x 4 from (2, 1); at one third columns 1..5, rows 1..3, 4 x 3 from (1, 1); at one seventh
// columns 0..2, rows 0..1, 2 x 2 from (0, 0).
INSTANTIATE_TEST_SUITE_P(Divisors, ReducedViewFloating,
    ::testing::Values(FloatingAt { 2, QRect(2, 1, 6, 4), QRect(2, 1, 7, 5) },
        FloatingAt { 3, QRect(1, 1, 4, 3), QRect(1, 1, 5, 3) },
        FloatingAt { 7, QRect(0, 0, 2, 2), QRect(0, 0, 3, 2) }),
    [](const auto& info) { return "one_" + std::to_string(info.param.divisor) + "th"; });

class ReducedViewShape : public ReducedView, public ::testing::WithParamInterface<int> { };

TEST_P(ReducedViewShape, AShapeDragShowsThePreviewReducedAndTheReleaseTheDocument)
{
    const int d = GetParam();
    start(patternBitmap(80, 60));
    tuval.setReducedDivisor(d);
    renderRegion(tuval, tuval.rect()); // the reduced copy exists before the drag
    tuval.SetArac(arDikdortgen);
    tuval.SetSekilKipi(skDolgu);
    tuval.SetRenk1(clRed);
    press(2, 2);
    move(10, 8); // image (8, 8)-(40, 32) at one quarter, (6, 6)-(30, 24) at one third, filled red
    ASSERT_NE(tuval.Onizleme(), nullptr);
    const QImage during = renderRegion(tuval, tuval.rect());
    expectControlPixels(during, tuval.rect(), 1,
        [&](int x, int y) { return ReferenceReducedPixel(*tuval.Onizleme(), d, x, y); });
    EXPECT_EQ(hex(during.pixel(5, 5)), hex(0xFFFF0000u));
    EXPECT_COLOR(at(20, 20), patternColor(20, 20)) << "the document waits for the release";
    release(10, 8);
    expectReducedDocument("released");
    EXPECT_COLOR(at(20, 20), clRed);
}

INSTANTIATE_TEST_SUITE_P(Divisors, ReducedViewShape, ::testing::Values(3, 4),
    [](const auto& info) { return "one_" + std::to_string(info.param) + "th"; });

// ---- the largest sides -------------------------------------------------------------------------

struct Extreme {
    const char* name;
    int w, h;
    int zoom, divisor;
    QSize widget;
};

void PrintTo(const Extreme& c, std::ostream* os) { *os << c.name; }

class ZoomExtremes : public ::testing::TestWithParam<Extreme> { };

// A side of 65 535 pixels at zoom 16 makes a widget of 1 048 560 pixels: sizes, paint and
// invalidation must not overflow (the sanitizer build aborts on any signed overflow).
TEST_P(ZoomExtremes, SizePaintAndAStrokesRepaintStayExact)
{
    const Extreme& c = GetParam();
    QScrollArea area;
    area.resize(300, 200);
    auto* canvas = new TVodraTuval;
    canvas->ResmiAta(BosBitmap(c.w, c.h, clWhite));
    if (c.divisor > 1)
        canvas->setReducedDivisor(c.divisor);
    else
        canvas->SetZum(c.zoom);
    ASSERT_EQ(canvas->size(), c.widget);
    area.setWidget(canvas);

    // Paint of a partial rectangle at the far corner.
    const QRect corner
        = QRect(canvas->width() - 40, canvas->height() - 20, 40, 20) & canvas->rect();
    const QImage before = renderRegion(*canvas, corner);
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const bool gridLine = c.zoom >= 8
                && ((corner.left() + x) % c.zoom == 0 || (corner.top() + y) % c.zoom == 0);
            ASSERT_EQ(hex(before.pixel(x, y)), hex(gridLine ? 0xFFDDDDDDu : 0xFFFFFFFFu))
                << x << "," << y;
        }

    // A stroke at the far corner, seen on screen: its repaint reaches the widget.
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum());
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QRegion painted;
    struct PaintSpy : QObject {
        QRegion* region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    spy.region = &painted;
    QApplication::processEvents();
    canvas->installEventFilter(&spy);
    painted = QRegion();
    const QPoint end(std::max(0, canvas->width() - 3), canvas->height() - 1);
    canvas->SetArac(arFirca);
    canvas->MouseDown(mbLeft, ssLeft, end.x(), end.y());
    canvas->MouseMove(ssLeft, std::max(0, end.x() - 1), end.y());
    QTRY_VERIFY(painted.contains(end));
    canvas->MouseUp(mbLeft, 0, std::max(0, end.x() - 1), end.y());
    const TPoint pixel { int(std::int64_t(end.x()) * c.divisor / c.zoom),
        int(std::int64_t(end.y()) * c.divisor / c.zoom) };
    EXPECT_COLOR(PikselRengi(canvas->Vodra(), pixel.X, pixel.Y), clBlack);
    const QImage after = renderRegion(*canvas, QRect(end, QSize(1, 1)));
    EXPECT_NE(hex(after.pixel(0, 0)), hex(0xFFFFFFFFu)) << "the stroke is shown";
}

INSTANTIATE_TEST_SUITE_P(Sides, ZoomExtremes,
    ::testing::Values(Extreme { "wide_at_zoom_16", 65535, 1, 16, 1, QSize(1048560, 16) },
        Extreme { "tall_at_zoom_16", 1, 65535, 16, 1, QSize(16, 1048560) },
        Extreme { "wide_at_one_16th", 65535, 1, 1, 16, QSize(4096, 1) },
        Extreme { "tall_at_one_16th", 1, 65535, 1, 16, QSize(1, 4096) },
        Extreme { "wide_at_one_256th", 65535, 1, 1, 256, QSize(256, 1) },
        Extreme { "tall_at_one_256th", 1, 65535, 1, 256, QSize(1, 256) }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
