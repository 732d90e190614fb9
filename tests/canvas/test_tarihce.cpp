// The undo history on its own, without a widget: steps and the 30-step limit, the byte budget,
// giving up the oldest steps, and the retry when memory runs out.
#include "bitmap_compare.h"
#include "u_vodra_islem.h"
#include "u_vodra_tarihce.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int side = 10;
constexpr std::size_t pictureBytes = std::size_t(side) * side * 4;

struct Counts {
    int undo = 0;
    int redo = 0;
    std::size_t bytes = 0;
};

class History : public ::testing::Test {
protected:
    UndoHistory history { 1 << 20 };
    std::unique_ptr<TBitmap> image = BosBitmap(side, side, clWhite);

    // Edit n paints pixel (n % side, n / side) with a colour of its own, recorded as one step.
    void edit(int n)
    {
        history.record(image, [&] { image->Canvas().SetPixel(n % side, n / side, markOf(n)); });
    }
    static TColor markOf(int n) { return RGBColor(n + 1, 0, 0); }
    // Whether the picture shows edits 0 .. n-1 and no later one.
    bool showsEditsBefore(int n) const
    {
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
    int shownEdits; // the picture shows edits 0 .. shownEdits-1
};

class HistorySteps : public History, public ::testing::WithParamInterface<StepCase> { };

TEST_P(HistorySteps, CountsBytesAndPictureFollowEveryStep)
{
    const StepCase& c = GetParam();
    for (int i = 0; i < c.edits; ++i)
        edit(i);
    for (int i = 0; i < c.undos; ++i)
        history.undo(image);
    for (int i = 0; i < c.redos; ++i)
        history.redo(image);
    checkState(c.after);
    EXPECT_TRUE(showsEditsBefore(c.shownEdits));
}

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
    history.undo(image);
    edit(2);
    checkState({ 2, 0, 2 * pictureBytes });
    history.undo(image);
    EXPECT_TRUE(showsEditsBefore(1));
}

TEST_F(History, UndoAndRedoMoveTheBitmapsWithoutCopying)
{
    const TBitmap* first = image.get();
    edit(0);
    ASSERT_EQ(image.get(), first) << "an edit paints the picture itself";
    history.undo(image);
    const TBitmap* snapshot = image.get();
    EXPECT_NE(snapshot, first);
    history.redo(image);
    EXPECT_EQ(image.get(), first) << "redo brings back the very same bitmap";
    history.undo(image);
    EXPECT_EQ(image.get(), snapshot);
}

TEST_F(History, AReplacementKeepsTheOldPictureItselfAsTheStep)
{
    TBitmap* old = image.get();
    std::unique_ptr<TBitmap> taken = std::move(image);
    history.recordReplaced(std::move(taken));
    image = BosBitmap(3, 4, clGreen);
    checkState({ 1, 0, pictureBytes });
    history.undo(image);
    EXPECT_EQ(image.get(), old);
    checkState({ 0, 1, std::size_t(3) * 4 * 4 });
}

TEST_F(History, AChangeThatFailsLeavesThePictureAndTheHistoryAsTheyWere)
{
    edit(0);
    EXPECT_THROW(history.record(image,
                     [&] {
                         image->Canvas().SetPixel(5, 5, clRed);
                         throw PlatformError(ErrorKind::Unexpected, QStringLiteral("failed"));
                     }),
        PlatformError);
    EXPECT_TRUE(showsEditsBefore(1));
    checkState({ 1, 0, pictureBytes });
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
        history.undo(image);
    checkState(c.after);
    EXPECT_TRUE(showsEditsBefore(c.edits - c.undos)) << "undo restores the newest steps";
}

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
    history.undo(image);
    history.undo(image);
    checkState({ 4, 2, 6 * pictureBytes });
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
        history.undo(image);
    if (c.throws)
        EXPECT_THROW(history.giveUp(c.keepNewest), OutOfMemory);
    else
        EXPECT_NO_THROW(history.giveUp(c.keepNewest));
    checkState(c.after);
}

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
        if (++runs <= c.failures) {
            if (c.standardBadAlloc)
                throw std::bad_alloc();
            throw OutOfMemory();
        }
        return 42;
    };
    if (c.succeeds)
        EXPECT_EQ(history.withRoom(0, attempt), 42);
    else
        EXPECT_THROW(history.withRoom(0, attempt), OutOfMemory);
    EXPECT_EQ(runs, c.runs);
    checkState(c.after);
}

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
