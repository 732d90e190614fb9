// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history on its own, without a widget: what local and whole steps keep and give back,
// steps and the 30-step limit, the byte budget, giving up the oldest steps, and the retry when
// memory runs out.
#include "bitmap_compare.h"
#include "canvas_fixture.h"
#include "u_vodra_islem.h"
#include "u_vodra_tarihce.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// At 10 x 10 the picture fits in a single history tile, so each one-pixel edit keeps all of it: 10
// * 10 * 4 = 400 bytes, the unit in which the tables below count.
constexpr int side = 10;
constexpr std::size_t pictureBytes = std::size_t(side) * side * 4;

struct Counts {
    int undo = 0;
    int redo = 0;
    std::size_t bytes = 0;
};

class History : public ::testing::Test {
protected:
    // 1 MiB is far more than 30 steps of 400 bytes, so these tests reach the step limit before the
    // budget unless they lower it.
    UndoHistory history { 1 << 20 };
    std::unique_ptr<TBitmap> image = BosBitmap(side, side, clWhite);
    ReducedCopies reduced;

    // Edit n paints pixel (n % side, n / side) with a colour of its own, as one local step.
    void edit(int n)
    {
        // The order is fixed: beginLocal opens the step, willWrite saves the old pixels and so
        // must come before SetPixel, and recordDone closes it. n must be below 100 to stay in the
        // picture; edit 12 paints (2, 1) with red 13.
        history.beginLocal(*image);
        const TRect pixel { n % side, n / side, n % side + 1, n / side + 1 };
        history.willWrite(*image, pixel);
        image->Canvas().SetPixel(pixel.Left, pixel.Top, markOf(n));
        history.recordDone();
    }
    bool undo() { return history.undo(image, reduced).has_value(); }
    bool redo() { return history.redo(image, reduced).has_value(); }
    static TColor markOf(int n) { return RGBColor(n + 1, 0, 0); }
    // Whether the picture shows edits 0 .. n-1 and no later one.
    bool showsEditsBefore(int n) const
    {
        // Pixels are scanned in the order in which edits paint them, so i is also the edit number;
        // from n on the picture must be white.
        for (int i = 0; i < side * side; ++i) {
            const TColor want = i < n ? markOf(i) : clWhite;
            if (PikselRengi(*image, i % side, i / side) != want)
                return false;
        }
        return true;
    }

    void checkState(const Counts& c, const std::string& step = {})
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(history.undoCount(), c.undo) << "undo steps";
        EXPECT_EQ(history.redoCount(), c.redo) << "redo steps";
        EXPECT_EQ(history.canUndo(), c.undo > 0);
        EXPECT_EQ(history.canRedo(), c.redo > 0);
        EXPECT_EQ(history.bytes(), c.bytes) << "bytes held";
    }
};

// ---- steps and the step limit ------------------------------------------------------------------

struct StepCase {
    const char* name;
    int edits;
    int undos; // then this many undos
    int redos; // then this many redos
    Counts after;
    // Can exceed the number of undo steps, because an edit whose step was dropped stays in the
    // picture.
    int shownEdits; // the picture shows edits 0 .. shownEdits-1
};

class HistorySteps : public History, public ::testing::WithParamInterface<StepCase> { };

TEST_P(HistorySteps, CountsBytesAndPictureFollowEveryStep)
{
    const StepCase& c = GetParam();
    for (int i = 0; i < c.edits; ++i)
        edit(i);
    // Results are ignored, as some cases ask for more undos or redos than there are and must end
    // with the state unchanged.
    for (int i = 0; i < c.undos; ++i)
        undo();
    for (int i = 0; i < c.redos; ++i)
        redo();
    checkState(c.after);
    EXPECT_TRUE(showsEditsBefore(c.shownEdits));
}

// For forty edits the steps of edits 0 to 9 are dropped at the limit of 30. The first 30 undos
// take back edits 39 to 10, the last 10 find nothing, and edits 0 to 9 stay visible.
const StepCase stepCases[] = {
    { "nothing", 0, 0, 0, {}, 0 },
    { "one_edit", 1, 0, 0, { 1, 0, pictureBytes }, 1 },
    { "one_edit_undone", 1, 1, 0, { 0, 1, pictureBytes }, 0 },
    { "one_edit_undone_and_redone", 1, 1, 1, { 1, 0, pictureBytes }, 1 },
    { "undo_with_nothing_to_undo", 0, 2, 0, {}, 0 },
    { "redo_with_nothing_to_redo", 2, 0, 3, { 2, 0, 2 * pictureBytes }, 2 },
    { "undo_undo_redo", 3, 2, 1, { 2, 1, 3 * pictureBytes }, 2 },
    { "thirty_edits", 30, 0, 0, { 30, 0, 30 * pictureBytes }, 30 },
    { "thirty_one_edits_keep_thirty", 31, 0, 0, { 30, 0, 30 * pictureBytes }, 31 },
    { "forty_edits_all_undone", 40, 40, 0, { 0, 30, 30 * pictureBytes }, 10 },
};

INSTANTIATE_TEST_SUITE_P(Table, HistorySteps, ::testing::ValuesIn(stepCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, ANewStepLeavesNothingToRedo)
{
    edit(0);
    edit(1);
    undo();
    edit(2);
    // The undone step of edit 1 is discarded, which leaves those of edits 0 and 2. Undoing edit 2
    // then shows edit 0 alone.
    checkState({ 2, 0, 2 * pictureBytes });
    undo();
    EXPECT_TRUE(showsEditsBefore(1));
}

// ---- what a step keeps -------------------------------------------------------------------------

// A picture of 3 x 2 tiles, the last column and row cut: 256 + 256 + 88 by 256 + 44.
constexpr int wideW = 600, wideH = 300;
// Bytes of each kind of tile at 4 bytes a pixel; 600 - 512 = 88 and 300 - 256 = 44 are what the
// cut column and row have left.
constexpr std::size_t fullTile = 256 * 256 * 4, cutColumn = 88 * 256 * 4, cutRow = 256 * 44 * 4,
                      cutCorner = 88 * 44 * 4;

std::unique_ptr<TBitmap> copyOf(const TBitmap& b) { return BitmapKopya(b); }

struct KeepCase {
    const char* name;
    std::vector<TRect> writes; // each is said to willWrite, then filled
    std::size_t bytes; // what the step keeps
    // The bounds of the kept tiles, clipped to the picture, not of the pixels written.
    TRect changed; // what undo reports
};

class HistoryKeeps : public ::testing::TestWithParam<KeepCase> {
protected:
    UndoHistory history { std::size_t(1) << 30 };
    std::unique_ptr<TBitmap> image = wordPattern(wideW, wideH);
    ReducedCopies reduced;
};

TEST_P(HistoryKeeps, TheTilesWrittenAndUndoRedoGiveBackEveryWord)
{
    const KeepCase& c = GetParam();
    const auto before = copyOf(*image);
    history.beginLocal(*image);
    for (const TRect& r : c.writes) {
        history.willWrite(*image, r);
        image->Canvas().Brush.Color = clRed;
        image->Canvas().FillRect(r);
    }
    history.recordDone();
    const auto after = copyOf(*image);
    EXPECT_EQ(history.bytes(), c.bytes);
    EXPECT_EQ(history.undoBytes(), c.bytes);
    const TBitmap* picture = image.get();

    const std::optional<TRect> undone = history.undo(image, reduced);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(*undone, c.changed);
    EXPECT_EQ(image.get(), picture) << "a local step changes the picture in place";
    EXPECT_TRUE(SameWords(*image, *before)) << "undo";
    EXPECT_EQ(history.redoBytes(), c.bytes);
    EXPECT_EQ(history.redo(image, reduced), c.changed);
    EXPECT_TRUE(SameWords(*image, *after)) << "redo";
    EXPECT_EQ(history.bytes(), c.bytes);
}

// (250, 250)-(260, 260) crosses both tile borders and keeps two full tiles and two of 256 x 44.
// With writes in the first and last tile of the top row the middle tile is not kept, yet the
// reported rectangle spans it, from 0 to 600. A write outside the picture keeps nothing.
const KeepCase keepCases[] = {
    { "one_pixel", { { 5, 5, 6, 6 } }, fullTile, { 0, 0, 256, 256 } },
    { "across_four_tiles", { { 250, 250, 260, 260 } }, 2 * fullTile + 2 * cutRow,
        { 0, 0, 512, 300 } },
    { "the_cut_corner", { { 599, 299, 600, 300 } }, cutCorner, { 512, 256, 600, 300 } },
    { "reaching_past_the_picture", { { -10, -10, 1000, 1000 } }, std::size_t(wideW) * wideH * 4,
        { 0, 0, wideW, wideH } },
    { "wholly_outside", { { -10, -10, -1, -1 } }, 0, {} },
    { "the_same_tile_twice", { { 1, 1, 9, 9 }, { 100, 3, 101, 200 } }, fullTile,
        { 0, 0, 256, 256 } },
    { "two_tiles_apart", { { 10, 10, 11, 11 }, { 590, 10, 591, 11 } }, fullTile + cutColumn,
        { 0, 0, 600, 256 } },
};

INSTANTIATE_TEST_SUITE_P(Writes, HistoryKeeps, ::testing::ValuesIn(keepCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, AWholeStepExchangesThePictureAndItsReducedCopiesWithoutCopying)
{
    image = wordPattern(wideW, wideH);
    reduced.level(*image, 4, ReducedCopies::levelRect(wideW, wideH, 4));
    const std::size_t levelBytes = reduced.bytes();
    ASSERT_GT(levelBytes, 0u);
    // This raw pointer stays valid after the move because the step then owns the picture; it
    // proves below that undo hands back the very same object.
    TBitmap* old = image.get();
    const auto oldPixels = copyOf(*old);
    // Room is asked for before the step is opened, for the bytes it will hold: the picture and its
    // reduced copies.
    history.makeRoom(old->ByteSize() + levelBytes);
    history.beginWhole(std::move(image), std::move(reduced));
    history.recordDone();
    image = BosBitmap(30, 40, clGreen);
    reduced = ReducedCopies {};
    checkState({ 1, 0, old->ByteSize() + levelBytes });
    EXPECT_EQ(history.undoBytes(), 0u) << "nothing to copy";

    EXPECT_EQ(history.undo(image, reduced), old->BoundsRect());
    EXPECT_EQ(image.get(), old);
    EXPECT_EQ(reduced.bytes(), levelBytes) << "the reduced copies came back with the picture";
    // Written behind the copies' back: a level that came back up to date is not made again.
    image->Canvas().Brush.Color = clBlack;
    image->Canvas().FillRect(TRect { 0, 0, 8, 8 });
    EXPECT_EQ(WordAt(reduced.level(*image, 4, TRect { 0, 0, 1, 1 }), 0, 0),
        ReferenceReducedPixel(*oldPixels, 4, 0, 0));
    // The redo side now holds the 30 x 40 picture, 4800 bytes, which came with no reduced copies.
    checkState({ 0, 1, std::size_t(30) * 40 * 4 });
}

TEST_F(History, LocalAndWholeStepsMixedUndoAndRedoToEveryWord)
{
    history.setBudget(std::size_t(1) << 30);
    image = wordPattern(wideW, wideH);
    std::vector<std::unique_ptr<TBitmap>> states;
    states.push_back(copyOf(*image));
    const auto local = [&](const TRect& r, TColor c) {
        history.beginLocal(*image);
        history.willWrite(*image, r);
        image->Canvas().Brush.Color = c;
        image->Canvas().FillRect(r);
        history.recordDone();
    };
    const auto whole = [&](const std::function<std::unique_ptr<TBitmap>(TBitmap&)>& change) {
        // The new picture is made first, while image still owns the old one that the change reads;
        // the move on the next line empties image.
        std::unique_ptr<TBitmap> next = change(*image);
        history.beginWhole(std::move(image), std::move(reduced));
        history.recordDone();
        image = std::move(next);
        reduced = ReducedCopies {};
    };
    local(TRect { 10, 10, 300, 20 }, clRed);
    states.push_back(copyOf(*image));
    whole([](TBitmap& b) {
        auto inverted = BitmapKopya(b);
        TersRenk(*inverted);
        return inverted;
    });
    states.push_back(copyOf(*image));
    local(TRect { 500, 200, 600, 300 }, clBlue);
    states.push_back(copyOf(*image));
    whole([](TBitmap& b) { return Dondur90(b, true); }); // 300 x 600 now
    states.push_back(copyOf(*image));
    local(TRect { 0, 550, 300, 600 }, clLime);
    states.push_back(copyOf(*image));

    // The last state is the current picture, so undo starts at the one before it: 6 states, 5
    // steps, first i = 4. The index is signed so that the loop can end below 0.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        ASSERT_TRUE(undo());
        EXPECT_TRUE(SameWords(*image, *states[std::size_t(i)])) << "undo to state " << i;
    }
    EXPECT_FALSE(undo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(redo());
        EXPECT_TRUE(SameWords(*image, *states[i])) << "redo to state " << i;
    }
    EXPECT_FALSE(redo());
}

TEST_F(History, AnAbandonedStepGivesThePictureBackAndRecordsNothing)
{
    image = wordPattern(wideW, wideH);
    edit(0);
    const auto before = copyOf(*image);
    const std::uint64_t first = history.newestStep();
    history.beginLocal(*image);
    // An open step already has an identity of its own; after the abandon the earlier step must be
    // the newest again.
    EXPECT_NE(history.newestStep(), first);
    for (const TRect& r : { TRect { 0, 0, 600, 10 }, TRect { 300, 100, 310, 300 } }) {
        history.willWrite(*image, r);
        image->Canvas().Brush.Color = clRed;
        image->Canvas().FillRect(r);
    }
    // The first write touches the three tiles of the top row, the second the middle tile of both
    // rows; together their bounds are the whole picture.
    EXPECT_EQ(history.abandonNewest(image, reduced), (TRect { 0, 0, 600, 300 }));
    EXPECT_TRUE(SameWords(*image, *before));
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.newestStep(), first);

    history.makeRoom(image->ByteSize());
    // The step gets a copy, so image stays in place to be inverted, and abandonNewest has to bring
    // the old words back.
    history.beginWhole(copyOf(*image), ReducedCopies {});
    TersRenk(*image);
    history.abandonNewest(image, reduced);
    EXPECT_TRUE(SameWords(*image, *before)) << "a whole step too";
    EXPECT_EQ(history.undoCount(), 1);
}

TEST_F(History, AWriteOutsideAStepLeavesNothingToRedo)
{
    edit(0);
    edit(1);
    undo();
    ASSERT_EQ(history.redoCount(), 1);
    // No step is open here. The tile is already kept by edit 0's step, so the bytes stay at one
    // picture, but the redo step no longer fits the changed pixels and must go.
    history.willWrite(*image, TRect { 5, 5, 6, 6 }); // into the newest undo step
    checkState({ 1, 0, pictureBytes });
}

TEST_F(History, TilesSavedForAWriteOfUnknownExtentAreLetGoOutsideIt)
{
    image = wordPattern(wideW, wideH);
    history.beginLocal(*image);
    history.willWrite(*image, TRect { 590, 290, 591, 291 }); // kept before: stays
    const std::size_t keptBefore = history.tilesKept();
    history.willWrite(*image, image->BoundsRect());
    EXPECT_EQ(history.bytes(), std::size_t(wideW) * wideH * 4);
    // Of the 6 tiles, the corner one was kept before keptBefore was read and the first one meets
    // (10, 10)-(20, 20); the other 4 go.
    history.forgetOutside(TRect { 10, 10, 20, 20 }, keptBefore);
    history.recordDone();
    EXPECT_EQ(history.tilesKept(), 2u);
    checkState({ 1, 0, fullTile + cutCorner });
}

// ---- the byte budget ---------------------------------------------------------------------------

struct BudgetCase {
    const char* name;
    std::size_t budget;
    int edits;
    int undos;
    Counts after;
};

class HistoryBudget : public History, public ::testing::WithParamInterface<BudgetCase> { };

TEST_P(HistoryBudget, TheOldestStepsGoButTheNearestInEachDirectionStay)
{
    const BudgetCase& c = GetParam();
    history.setBudget(c.budget);
    EXPECT_EQ(history.budget(), c.budget);
    for (int i = 0; i < c.edits; ++i)
        edit(i);
    for (int i = 0; i < c.undos; ++i)
        undo();
    checkState(c.after);
    EXPECT_TRUE(showsEditsBefore(c.edits - c.undos)) << "undo restores the newest steps";
}

// 400 * 5 / 2 = 1000 bytes hold two steps of 400 but not three. With room for two, the steps of
// edits 3 and 4 are left, and two undos move both to the redo side.
const BudgetCase budgetCases[] = {
    { "room_for_two_and_a_half", pictureBytes * 5 / 2, 5, 0, { 2, 0, 2 * pictureBytes } },
    { "room_for_exactly_three", pictureBytes * 3, 5, 0, { 3, 0, 3 * pictureBytes } },
    { "two_undone_within_two", pictureBytes * 2, 5, 2, { 0, 2, 2 * pictureBytes } },
    { "one_undone_within_one", pictureBytes, 5, 1, { 0, 1, pictureBytes } },
    // Smaller than one snapshot: the newest undo step stays, and after an undo the nearest
    // redo step too.
    { "smaller_than_one_snapshot", 1, 4, 0, { 1, 0, pictureBytes } },
    { "smaller_than_one_snapshot_after_undo", 1, 4, 1, { 0, 1, pictureBytes } },
};

INSTANTIATE_TEST_SUITE_P(Table, HistoryBudget, ::testing::ValuesIn(budgetCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, ALowerBudgetTrimsAtOnce)
{
    for (int i = 0; i < 6; ++i)
        edit(i);
    undo();
    undo();
    checkState({ 4, 2, 6 * pictureBytes });
    // Six steps hold 2400 bytes and 1200 may stay, so the three oldest undo steps go and both redo
    // steps stay.
    history.setBudget(3 * pictureBytes);
    checkState({ 1, 2, 3 * pictureBytes }, "undo steps go first, oldest first");
    history.setBudget(1);
    checkState({ 1, 1, 2 * pictureBytes }, "the nearest step in each direction stays");
}

// ---- giving up the history when memory runs out ------------------------------------------------

struct GiveUpCase {
    const char* name;
    int edits;
    int undos;
    // How many of the newest undo steps must survive; if that leaves nothing to free, giveUp
    // throws.
    std::size_t keepNewest;
    bool throws; // nothing to give up
    Counts after;
};

class HistoryGiveUp : public History, public ::testing::WithParamInterface<GiveUpCase> { };

TEST_P(HistoryGiveUp, RedoGoesFirstThenAllButTheNewestKept)
{
    const GiveUpCase& c = GetParam();
    for (int i = 0; i < c.edits; ++i)
        edit(i);
    for (int i = 0; i < c.undos; ++i)
        undo();
    if (c.throws)
        EXPECT_THROW(history.giveUp(c.keepNewest), OutOfMemory);
    else
        EXPECT_NO_THROW(history.giveUp(c.keepNewest));
    checkState(c.after);
}

// Freeing something is what counts: after 3 edits and 2 undos, the two redo steps go and that is
// enough for success, whereas a lone kept step or a request to keep 5 of 2 frees nothing and
// throws OutOfMemory with the history unchanged.
const GiveUpCase giveUpCases[] = {
    { "nothing_at_all", 0, 0, 0, true, {} },
    { "everything", 3, 0, 0, false, {} },
    { "all_but_the_newest", 3, 0, 1, false, { 1, 0, pictureBytes } },
    { "only_the_kept_step", 1, 0, 1, true, { 1, 0, pictureBytes } },
    { "redo_steps_beside_the_kept_one", 3, 2, 1, false, { 1, 0, pictureBytes } },
    { "keep_more_than_there_are", 2, 0, 5, true, { 2, 0, 2 * pictureBytes } },
};

INSTANTIATE_TEST_SUITE_P(Table, HistoryGiveUp, ::testing::ValuesIn(giveUpCases),
    [](const auto& info) { return std::string(info.param.name); });

struct RetryCase {
    const char* name;
    int failures; // times the edit runs out of memory before it succeeds
    bool standardBadAlloc; // std::bad_alloc rather than OutOfMemory
    int editsBefore;
    bool succeeds;
    int runs; // times the edit ran
    Counts after;
};

class HistoryRetry : public History, public ::testing::WithParamInterface<RetryCase> { };

TEST_P(HistoryRetry, GivesUpTheHistoryAndRunsTheEditOnceMore)
{
    const RetryCase& c = GetParam();
    for (int i = 0; i < c.editsBefore; ++i)
        edit(i);
    int runs = 0;
    const auto attempt = [&] {
        // Fails on the first c.failures runs and succeeds after that; runs shows whether withRoom
        // tried again.
        if (++runs <= c.failures) {
            if (c.standardBadAlloc)
                throw std::bad_alloc();
            throw OutOfMemory();
        }
        return 42;
    };
    // The edit's result passes through withRoom. A failure comes out as OutOfMemory even when the
    // edit threw std::bad_alloc.
    if (c.succeeds)
        EXPECT_EQ(history.withRoom(0, attempt), 42);
    else
        EXPECT_THROW(history.withRoom(0, attempt), OutOfMemory);
    EXPECT_EQ(runs, c.runs);
    checkState(c.after);
}

// There is at most one retry, and just when something could be given up: with no earlier edits the
// first failure is final and runs is 1. When the second run fails as well, the history is gone all
// the same.
const RetryCase retryCases[] = {
    { "room_at_once", 0, false, 2, true, 1, { 2, 0, 2 * pictureBytes } },
    { "room_once_the_history_went", 1, false, 2, true, 2, {} },
    { "standard_bad_alloc_too", 1, true, 2, true, 2, {} },
    { "no_room_even_then", 2, false, 2, false, 2, {} },
    { "no_room_even_then_bad_alloc", 2, true, 2, false, 2, {} },
    { "no_history_to_give_up", 1, false, 0, false, 1, {} },
};

INSTANTIATE_TEST_SUITE_P(Table, HistoryRetry, ::testing::ValuesIn(retryCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
