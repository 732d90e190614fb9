// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor while the window opens, saves, resizes, turns, fills, changes the colours of
// or pastes a large picture, seen from the change event the operation fires meanwhile; gone
// afterwards, also after a failure, whose message box shows with the ordinary cursor.
#include "bitmap_compare.h"
#include "platform_clipboard.h"
#include "scripted_dialogs.h"
#include "u_vodra_ana.h"
#include "u_vodra_islem.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

namespace {

// Runs window operations on pictures at and just under the size limit and samples the cursor from
// inside the canvas's OnDegisim event, because the cursor is back to normal once an operation
// returns. A table entry holds the operation, the cursor expected and, where needed, its own
// starting size; the parameterised test makes that picture, hooks the event, runs the entry and
// checks the samples. The failure tests rely instead on the cursor state that the scripted dialogs
// record when a question or message comes up.
constexpr int LARGE = 2000; // 2000 x 2000 is large; 1999 x 2000 is not

struct Operation {
    const char* name;
    std::function<void(TAnaForm&, ScriptedDialogs&, const QTemporaryDir&)> run;
    bool large; // on a large picture (or giving one)
    // A default QSize is -1 x -1 and so not valid, which is how the test tells that no size was
    // given.
    QSize start = {}; // the picture before, when not 2000 x 2000 (large) or 1999 x 2000
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// output would be the raw bytes of the struct.
void PrintTo(const Operation& value, std::ostream* os) { *os << value.name; }

class WaitCursorDuring : public ::testing::TestWithParam<Operation> {
protected:
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
    QTemporaryDir dir;
};

TEST_P(WaitCursorDuring, ShowsWhileTheOperationRunsOnALargePictureOnly)
{
    const Operation& op = GetParam();
    // A small case is one column short, 3,998,000 pixels against 4,000,000, so the limit is tested
    // right at its edge.
    const QSize start = op.start.isValid() ? op.start : QSize(op.large ? LARGE : LARGE - 1, LARGE);
    form.tuval()->YeniBos(start.width(), start.height());
    std::vector<bool> shown; // at each change event
    // Hooked after YeniBos, so the change made by the starting picture is not recorded. The
    // window's own handler is kept and called from the new one, so the window goes on reacting to
    // changes as usual.
    const TNotifyEvent window = form.tuval()->OnDegisim;
    form.tuval()->OnDegisim = [&](QObject* sender) {
        shown.push_back(waitCursorShown());
        window(sender);
    };
    op.run(form, *dialogs, dir);
    // With no samples the loop below would pass without checking anything. An ASSERT that fails
    // inside run leaves just that lambda, so the test still gets here.
    ASSERT_FALSE(shown.empty()) << "the operation fired no change event";
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], op.large) << "change event " << i;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "restored afterwards";
}

void floatingSelection(TAnaForm& form)
{
    clipboard().SetBitmap(*BosBitmap(4, 4, clRed));
    form.MiYapistir(nullptr);
}

// Opening, saving and pasting show the wait cursor whatever the size: reading, writing and
// decoding the clipboard come before the size is known.
const Operation operations[] = {
    { "open",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir& d) {
            QImage image(LARGE, LARGE, QImage::Format_RGB32);
            image.fill(Qt::blue);
            ASSERT_TRUE(image.save(d.filePath("buyuk.png")));
            ASSERT_TRUE(f.DosyaAc(d.filePath("buyuk.png")));
        },
        true },
    { "save_with_a_floating_selection",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir& d) {
            // The paste fires a change event of its own, which is recorded too and must also show
            // the wait cursor.
            floatingSelection(f);
            ASSERT_TRUE(f.DosyaKaydet(d.filePath("kayit.bmp")));
        },
        true },
    { "paste", [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { floatingSelection(f); },
        true },
    { "resize_large",
        [](TAnaForm& f, ScriptedDialogs& s, const QTemporaryDir&) {
            // The result is 1000 x 1000, under the limit, so it is the picture before the resize
            // that makes this case large.
            s.answerInputQuery({ "%50", "" });
            f.MiBoyutlandir(nullptr);
        },
        true },
    { "resize_small",
        [](TAnaForm& f, ScriptedDialogs& s, const QTemporaryDir&) {
            s.answerInputQuery({ "%50", "" });
            f.MiBoyutlandir(nullptr);
        },
        false },
    { "resize_small_to_large",
        [](TAnaForm& f, ScriptedDialogs& s, const QTemporaryDir&) {
            // The reverse of halving a large picture: 20 x 20 is tiny, and the size asked for is
            // what makes the case large.
            s.answerInputQuery({ "2000", "2000" });
            f.MiBoyutlandir(nullptr);
        },
        true, QSize(20, 20) },
    { "quarter_turn_large",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiDondurSaat(nullptr); },
        true },
    { "quarter_turn_small",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiDondurSaat(nullptr); },
        false },
    { "half_turn_large",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiDondur180(nullptr); }, true },
    { "mirror_large",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiYatayCevir(nullptr); },
        true },
    { "invert_large",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiTersRenk(nullptr); }, true },
    { "invert_small",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiTersRenk(nullptr); }, false },
    { "grey_large", [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) { f.MiGri(nullptr); },
        true },
    { "fill_large",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) {
            f.tuval()->SetArac(arDolgu);
            f.tuval()->MouseDown(mbLeft, ssLeft, 5, 5);
            f.tuval()->MouseUp(mbLeft, 0, 5, 5);
        },
        true },
    { "fill_small",
        [](TAnaForm& f, ScriptedDialogs&, const QTemporaryDir&) {
            f.tuval()->SetArac(arDolgu);
            f.tuval()->MouseDown(mbLeft, ssLeft, 5, 5);
            f.tuval()->MouseUp(mbLeft, 0, 5, 5);
        },
        false },
};

INSTANTIATE_TEST_SUITE_P(Operations, WaitCursorDuring, ::testing::ValuesIn(operations),
    [](const auto& info) { return std::string(info.param.name); });

class WaitCursorFailure : public ::testing::Test {
protected:
    ScriptedDialogs::Installed dialogs = ScriptedDialogs::install();
    TAnaForm form;
    QTemporaryDir dir;
};

TEST_F(WaitCursorFailure, AFailedOpenIsReportedWithTheOrdinaryCursor)
{
    EXPECT_FALSE(form.DosyaAc(dir.filePath("yok.png")));
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_TRUE(dialogs->asked()[0].text.startsWith("Açılamadı: "));
    // Holds the cursor state at the moment the message was shown; the next check covers the state
    // after DosyaAc has returned.
    EXPECT_FALSE(dialogs->asked()[0].waitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WaitCursorFailure, AFailedSaveIsReportedWithTheOrdinaryCursor)
{
    form.tuval()->YeniBos(LARGE, LARGE);
    // The folders in this path are never made, so the write fails, and the cursor has to be put
    // back before the message is shown, not just on return.
    EXPECT_FALSE(form.DosyaKaydet(dir.filePath("yok/klasor/x.png")));
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_TRUE(dialogs->asked()[0].text.startsWith("Kaydedilemedi: "));
    EXPECT_FALSE(dialogs->asked()[0].waitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The questions before an operation come with the ordinary cursor too.
TEST_F(WaitCursorFailure, TheResizeQuestionIsAskedWithTheOrdinaryCursor)
{
    // Large, so going on with the resize would call for the wait cursor; cancelling leaves the
    // question as the one thing to look at.
    form.tuval()->YeniBos(LARGE, LARGE);
    dialogs->cancelInputQuery();
    form.MiBoyutlandir(nullptr);
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_FALSE(dialogs->asked()[0].waitCursor);
}

} // namespace
